// The file, colour and font dialogs: what they are asked to show, what they answer, and the real dialogs.
#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "platform/iofault.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <functional>

using testsupport::writeFile;

namespace {
// Runs `act` on the modal dialog once it is shown (a busy machine may take a while to make it).
template <class Dialog> void whenShown(std::function<void(Dialog *)> act, int triesLeft = 500)
{
    QTimer::singleShot(20, [act, triesLeft] {
        auto *dlg = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            ASSERT_GT(triesLeft, 0) << "no dialog of the expected kind is shown";
            whenShown<Dialog>(act, triesLeft - 1);
            return;
        }
        act(dlg);
        // A dialog the test failed to close must not hang the run.
        QTimer::singleShot(10000, dlg, [dlg] {
            if (dlg->isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                dlg->reject();
            }
        });
    });
}
} // namespace

TEST(FileDialog, DefaultExtensionFromTheFilter)
{
    clsFilePath fp;
    QWidget owner;
    struct Case
    {
        QString filter;
        QString ext;
    };
    const Case cases[] = {
        {"txt|*.txt", "txt"},
        {"书库文件(mdb)|*.mdb", "mdb"},
        {"文本文件", "mdb"},
        {"头文件|*.h", "h"},
        {"*.*|*.*", ""},
        {"所有|*.*", ""},
        {"", ""},
        {"图片|*.jpeg", "jpe"},
        {"x|*.a;*.b", ""},
    };
    for (const Case &c : cases) {
        CommonDialog::setNextFileName("");
        EXPECT_EQ(fp.getAfile(&owner, "选择", true, "", c.filter), "");
        EXPECT_EQ(CommonDialog::lastFileRequest().defaultSuffix, c.ext) << c.filter.toStdString();
    }
}

TEST(FileDialog, FiltersTitleAndInitialPlace)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath("books.mdb");
    writeFile(lib, "x");
    clsFilePath fp;
    QWidget owner;

    CommonDialog::setNextFileName("  " + lib + "  ");
    EXPECT_EQ(fp.getAfile(&owner, "打开书库", true, lib, "书库文件(mdb)|*.mdb|所有文件|*.*"), lib);
    auto req = CommonDialog::lastFileRequest();
    EXPECT_EQ(req.title, "打开书库");
    EXPECT_TRUE(req.open);
    EXPECT_EQ(req.folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(req.fileName, "books");
    EXPECT_EQ(req.nameFilters, QStringList({"书库文件(mdb) (*.mdb)", "所有文件 (*)"}));

    // No filter and a folder: the window's open dialog keeps its filter and last file name.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    CommonDialog::setNextFileName("");
    fp.getAfile(&owner, "打开", true, dir.path() + "/sub", "");
    req = CommonDialog::lastFileRequest();
    EXPECT_TRUE(req.open);
    EXPECT_EQ(req.folder, dir.path() + "/sub");
    EXPECT_EQ(req.fileName, lib);
    EXPECT_EQ(req.nameFilters, QStringList({"书库文件(mdb) (*.mdb)", "所有文件 (*)"}));

    // A save dialog proposes no remembered name: it would propose overwriting the file chosen last. A path
    // that does not exist yet starts in its folder.
    const struct
    {
        QString initial;
        QString folder;
    } saves[] = {
        {QString(), QString()},
        {dir.path() + "/sub", dir.path() + "/sub"},
        {dir.path() + "/sub/新.mdb", dir.path() + "/sub"},
        {dir.path() + "/missing/", dir.path() + "/missing"},
        {"/新.mdb", "/"},
    };
    for (const auto &c : saves) {
        CommonDialog::setNextFileName("");
        fp.getAfile(&owner, "保存", false, c.initial, "");
        req = CommonDialog::lastFileRequest();
        EXPECT_FALSE(req.open);
        EXPECT_EQ(req.folder, c.folder) << c.initial.toStdString();
        EXPECT_EQ(req.fileName, "") << c.initial.toStdString();
        EXPECT_EQ(req.nameFilters, QStringList({"书库文件(mdb) (*.mdb)", "所有文件 (*)"}));
    }

    // Another window's dialog remembers nothing of this one.
    QWidget other;
    CommonDialog::setNextFileName("");
    fp.getAfile(&other, "保存", false, "", "");
    req = CommonDialog::lastFileRequest();
    EXPECT_EQ(req.fileName, "");
    EXPECT_TRUE(req.nameFilters.isEmpty());
}

TEST(FileDialog, SavingOverAFileIsConfirmedUnlessTheCallerAsks)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("旧.txt");
    const QString fresh = dir.filePath("新.txt");
    writeFile(existing, "keep");
    clsFilePath fp;
    QWidget owner;

    // "No" goes back to the dialog, at the file that was refused.
    CommonDialog::setNextFileName(existing);
    CommonDialog::setNextFileName(fresh);
    MessageBox::setNextAnswer(MessageBox::vbNo);
    int asked = MessageBox::shownCount();
    EXPECT_EQ(fp.getAfile(&owner, "另存为", false, "", "文本|*.txt"), fresh);
    EXPECT_EQ(MessageBox::shownCount(), asked + 1);
    EXPECT_TRUE(MessageBox::lastText().contains(existing));
    EXPECT_EQ(CommonDialog::lastFileRequest().fileName, existing);

    // "No", then cancelling the dialog, answers nothing.
    CommonDialog::setNextFileName(existing);
    CommonDialog::setNextFileName("");
    MessageBox::setNextAnswer(MessageBox::vbNo);
    EXPECT_EQ(fp.getAfile(&owner, "另存为", false, "", "文本|*.txt"), "");

    CommonDialog::setNextFileName(existing);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    EXPECT_EQ(fp.getAfile(&owner, "另存为", false, "", "文本|*.txt"), existing);

    asked = MessageBox::shownCount();
    CommonDialog::setNextFileName(existing);
    EXPECT_EQ(fp.getAfile(&owner, "另存为", false, "", "文本|*.txt", true), existing);
    CommonDialog::setNextFileName(existing);
    EXPECT_EQ(fp.getAfile(&owner, "打开", true, "", "文本|*.txt"), existing);
    EXPECT_EQ(MessageBox::shownCount(), asked) << "no question when the caller asks itself, or when opening";
}

// A look at the chosen name that fails says nothing of it: neither "there" (no question) nor "free" (no answer),
// the name is refused with the cause and the dialog asks again.
TEST(FileDialog, ALookAtTheChosenNameThatFailsRefusesWithItsCause)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("文件.txt");
    writeFile(file, "a file, not a folder");
    const QString underAFile = file + QStringLiteral("/新.txt");
    const QString fresh = dir.filePath("新.txt");
    clsFilePath fp;
    QWidget owner;
    for (const bool callerAsks : {false, true}) {
        SCOPED_TRACE(callerAsks ? "the caller confirms itself" : "the dialog confirms");
        CommonDialog::setNextFileName(underAFile);
        CommonDialog::setNextFileName(fresh);
        MessageBox::setNextAnswer(MessageBox::vbOK);
        const int asked = MessageBox::shownCount();
        EXPECT_EQ(fp.getAfile(&owner, "另存为", false, "", "文本|*.txt", callerAsks), callerAsks ? underAFile : fresh);
        if (callerAsks) {
            // Only the held-file refusal is looked for then, and it needs no look at the name that can fail.
            EXPECT_EQ(MessageBox::shownCount(), asked);
            EXPECT_EQ(CommonDialog::dropNextAnswers(), 1);
            EXPECT_EQ(MessageBox::dropNextAnswers(), 1);
            continue;
        }
        EXPECT_EQ(MessageBox::shownCount(), asked + 1);
        EXPECT_EQ(MessageBox::lastText(), QStringLiteral("无法查看文件<") + QChar(0x2068) + underAFile + QChar(0x2069) +
                                              QStringLiteral(">: ") + platform::IoFault::reason(ENOTDIR));
        EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("另存为"));
    }
}

TEST(FileDialog, RealSaveDialogAddsTheDefaultExtension)
{
    QTemporaryDir dir;
    clsFilePath fp;
    QWidget owner;
    whenShown<QFileDialog>([&](QFileDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "新建书库");
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QDir(dlg->directory()).absolutePath(), QDir(dir.path()).absolutePath());
        dlg->resize(640, 420);
        testsupport::saveScreenshot(dlg, "dialogs_file_save");
        auto *name = dlg->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("新书");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(fp.getAfile(&owner, "新建书库", false, dir.path(), "书库文件(mdb)|*.mdb"),
              QDir(dir.path()).absoluteFilePath("新书.mdb"));

    whenShown<QFileDialog>([](QFileDialog *dlg) { dlg->reject(); });
    EXPECT_EQ(fp.getAfile(&owner, "打开书库", true, dir.path(), "书库文件(mdb)|*.mdb"), "");
}

// The open dialog's detail columns on a machine whose locale is C: sizes, types and dates in Chinese, each column
// wide enough for its longest text (Qt sets them for "128.88 GB", "mp3Folder" and an English date).
TEST(FileDialog, RealOpenDialogShowsItsColumnsInChineseAndWholly)
{
    QTemporaryDir dir;
    {
        // A large library file, sparse, and a text.
        QFile big(dir.filePath("藏书.mdb"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(123456789)));
    }
    writeFile(dir.filePath("说明.txt"), "文字");
    ASSERT_TRUE(QDir(dir.path()).mkdir("旧书"));
    clsFilePath fp;
    QWidget owner;
    QStringList shown;
    whenShown<QFileDialog>([&](QFileDialog *dlg) {
        auto *view = dlg->findChild<QTreeView *>("treeView");
        ASSERT_NE(view, nullptr);
        QAbstractItemModel *model = view->model();
        const QModelIndex root = view->rootIndex();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 3; }, 5000));
        // The widths follow the folder's texts once its listing thread has read them all: wait for every row's
        // type and date and for the widths, however long the thread takes, not for a fixed time.
        const QFontMetrics fm(view->font());
        const auto everyCellFits = [&] {
            for (int row = 0; row < model->rowCount(root); ++row)
                for (int column = 1; column < 4; ++column) {
                    const QString text = model->index(row, column, root).data().toString();
                    if ((column > 1 && text.isEmpty()) || fm.horizontalAdvance(text) >= view->columnWidth(column))
                        return false;
                }
            return true;
        };
        // Should they never fit, the checks below name each cell that is cut.
        static_cast<void>(QTest::qWaitFor(everyCellFits, 5000));
        dlg->resize(760, 420);
        testsupport::saveScreenshot(dlg, "dialogs_file_open_columns");
        for (int row = 0; row < model->rowCount(root); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column) {
                const QString text = model->index(row, column, root).data().toString();
                cells << text;
                if (column > 0) {
                    EXPECT_LT(fm.horizontalAdvance(text), view->columnWidth(column))
                        << "column " << column << " cuts " << text.toStdString();
                }
            }
            shown << cells.join(" | ");
            // No English word: "bytes", "JET database", "Dec" are what Qt writes in the C locale.
            for (int column : {2, 3})
                EXPECT_FALSE(cells[column].contains(QRegularExpression("[a-z]{2,}")))
                    << cells.join(" | ").toStdString();
            EXPECT_FALSE(cells[1].contains("bytes")) << cells[1].toStdString();
        }
        dlg->reject();
    });
    EXPECT_EQ(fp.getAfile(&owner, "打开书库", true, dir.path(), "所有文件|*.*"), "");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown.filter("旧书").value(0).contains("文件夹")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.filter("藏书.mdb").value(0).contains("117.74 MiB")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.filter("藏书.mdb").value(0).contains("JET 数据库")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.filter("说明.txt").value(0).contains("纯文本文档")) << shown.join("\n").toStdString();
    EXPECT_TRUE(shown.filter("说明.txt").value(0).contains("6 字节")) << shown.join("\n").toStdString();
}

TEST(ColourDialog, ColoursTravelAsColorRef)
{
    clsFilePath fp;
    int32_t colour = 255; // red
    CommonDialog::setNextColor(QColor(0, 128, 255));
    EXPECT_TRUE(fp.setColor(nullptr, "背景色", colour));
    EXPECT_EQ(colour, 0xFF8000);

    CommonDialog::setNextColor(std::nullopt);
    EXPECT_FALSE(fp.setColor(nullptr, "背景色", colour));
    EXPECT_EQ(colour, 0xFF8000);
}

TEST(ColourDialog, RealDialogStartsFromTheColour)
{
    clsFilePath fp;
    QWidget owner;
    int32_t colour = 0x00FF00; // green
    whenShown<QColorDialog>([](QColorDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "选择颜色");
        EXPECT_EQ(dlg->currentColor(), QColor(0, 255, 0));
        testsupport::saveScreenshot(dlg, "dialogs_colour");
        dlg->setCurrentColor(QColor(0, 0, 255));
        dlg->accept();
    });
    EXPECT_TRUE(fp.setColor(&owner, "选择颜色", colour));
    EXPECT_EQ(colour, 0xFF0000) << "blue is the high byte";

    whenShown<QColorDialog>([](QColorDialog *dlg) { dlg->reject(); });
    EXPECT_FALSE(fp.setColor(&owner, "选择颜色", colour));
    EXPECT_EQ(colour, 0xFF0000);
}

TEST(FontDialog, RealDialogChangesTheFontAndKeepsTheColour)
{
    clsFilePath fp;
    QWidget owner;
    QFont font("Noto Sans CJK SC", 12);
    int32_t colour = 0x123456;
    whenShown<QFontDialog>([](QFontDialog *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "字体");
        EXPECT_EQ(dlg->currentFont().pointSize(), 12);
        testsupport::saveScreenshot(dlg, "dialogs_font");
        QFont f = dlg->currentFont();
        f.setPointSize(20);
        f.setStrikeOut(true);
        dlg->setCurrentFont(f);
        dlg->accept();
    });
    EXPECT_TRUE(fp.setfont(&owner, "字体", font, colour));
    EXPECT_EQ(font.pointSize(), 20);
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(colour, 0x123456);

    whenShown<QFontDialog>([](QFontDialog *dlg) { dlg->reject(); });
    EXPECT_FALSE(fp.setfont(&owner, "字体", font, colour));
    EXPECT_EQ(font.pointSize(), 20);

    CommonDialog::setNextFont(QFont("Serif", 9));
    EXPECT_TRUE(fp.setfont(nullptr, "字体", font, colour));
    EXPECT_EQ(font.family(), "Serif");
}

TEST(MessageBoxDialog, RealBoxShowsCaptionTextIconAndDefaultButton)
{
    QWidget owner;
    whenShown<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(box->windowTitle(), "另存为");
        EXPECT_EQ(box->text(), "文件</书/旧.txt>已经存在。\n要替换它吗？");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        testsupport::saveScreenshot(box, "dialogs_message_box");
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(MessageBox::show(&owner, "文件</书/旧.txt>已经存在。\n要替换它吗？",
                               MessageBox::vbYesNo | MessageBox::vbExclamation | MessageBox::vbDefaultButton2,
                               "另存为"),
              MessageBox::vbYes);

    whenShown<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(MessageBox::show(&owner, "继续吗？", MessageBox::vbYesNoCancel | MessageBox::vbQuestion, "问题"),
              MessageBox::vbCancel);
}

namespace {
// The lines a label of this width makes of the text, as wrapped words, a word longer than a line cut (the widths of
// each line).
QList<qreal> dialogsWrappedLines(const QString &text, const QFont &font, int width)
{
    QList<qreal> widths;
    for (const QString &paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            widths << line.naturalTextWidth();
        }
        layout.endLayout();
    }
    return widths;
}
} // namespace

// A refusal names its file: a path of any length keeps the text on one line where the screen has room, and a
// longer one is wrapped into lines of even length, never with its last character or word alone on a line.
TEST(MessageBoxDialog, ALongTextKeepsOneLineOrWrapsEvenly)
{
    QWidget owner;
    const QFontMetrics fm(QApplication::font());
    const QString tail = "不是一个书库！不能载入 ";
    QStringList texts;
    // From a little below the box's usual width to several times it, a few pixels apart around the usual width.
    for (int chars = 20; chars <= 200; chars += chars < 60 ? 1 : 20)
        texts << "文件 /home/读者/" + QString(chars, QChar(0x4E66)) + ".mdb" + tail;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        int lines = 0;
        QList<qreal> widths;
        int room = 0;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            // The label the box shows its text in (Qt's own holds the text but is not shown).
            auto *label = box->findChild<QLabel *>("MessageBoxTextLabel");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), text);
            EXPECT_TRUE(label->isVisibleTo(box));
            room = label->contentsRect().width();
            widths = dialogsWrappedLines(text, label->font(), room);
            lines = int(widths.size());
            // All of it in sight: the label as tall as its text at its width, and tall enough for its lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut at " << room;
            EXPECT_GE(label->contentsRect().height(), lines * QFontMetrics(label->font()).lineSpacing());
            EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
            if (text.count(QChar(0x4E66)) == 40)
                testsupport::saveScreenshot(box, "dialogs_message_box_long_path");
            if (text.count(QChar(0x4E66)) == 58)
                testsupport::saveScreenshot(box, "dialogs_message_box_wrapped");
            box->button(QMessageBox::Ok)->click();
        });
        MessageBox::show(&owner, text, MessageBox::vbOKOnly | MessageBox::vbInformation, "提示信息");
        ASSERT_GT(lines, 0);
        // The widest a box grows on this screen, less what its icon and margins take.
        const int screen = QApplication::primaryScreen()->availableGeometry().width();
        if (fm.horizontalAdvance(text) < (screen <= 1024 ? screen : qMin(screen - 480, 1000)) - 200) {
            EXPECT_EQ(lines, 1) << "wrapped at " << room;
        }
        // Lines of even length: none, the last included, shorter than the widest by more than two characters;
        // and no more lines than the widest box on this screen needs.
        if (lines > 1) {
            const qreal widest = *std::max_element(widths.begin(), widths.end());
            const int slack = 2 * QFontMetrics(QApplication::font()).horizontalAdvance(QChar(0x4E66));
            for (int i = 0; i < lines; ++i)
                EXPECT_GE(widths[i], widest - slack)
                    << "line " << i << " of " << lines << ": " << widths[i] << " beside " << widest;
            const int widestRoom = (screen <= 1024 ? screen : qMin(screen - 480, 1000)) - 120;
            EXPECT_LE(lines, (fm.horizontalAdvance(text) + widestRoom - 1) / widestRoom + 1) << "wrapped at " << room;
        }
    }
}

// The open dialog at the size it opens with on a real screen shows every column whole when it lists a folder: the
// names give way, not the dates.
TEST(FileDialog, RealOpenDialogShowsEveryColumnOfAFolderItLists)
{
    QTemporaryDir dir;
    const QString start = dir.filePath("空");
    const QString books = dir.filePath("书");
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(books + "/旧书"));
    {
        QFile big(books + "/很大的书库.mdb");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(123456789)));
    }
    writeFile(books + "/一个名字很长很长的说明文件，放在书库旁边，讲书库里有什么书.txt", "文字");
    clsFilePath fp;
    QWidget owner;
    bool inSight = false;
    whenShown<QFileDialog>([&](QFileDialog *dlg) {
        auto *view = dlg->findChild<QTreeView *>("treeView");
        ASSERT_NE(view, nullptr);
        // The size it opens with on a 1280-pixel screen; then the folder is chosen.
        dlg->resize(600, 440);
        dlg->setDirectory(books);
        QAbstractItemModel *model = view->model();
        QHeaderView *header = view->header();
        const QFontMetrics fm(view->font());
        // Listed, its columns fitted to their texts, and all of them in the view.
        const auto fitted = [&] {
            const QModelIndex root = view->rootIndex();
            if (model->rowCount(root) != 3)
                return false;
            for (int row = 0; row < 3; ++row)
                if (fm.horizontalAdvance(model->index(row, 3, root).data().toString()) >= view->columnWidth(3))
                    return false;
            return header->sectionViewportPosition(3) + header->sectionSize(3) <= view->viewport()->width();
        };
        inSight = QTest::qWaitFor(fitted, 5000);
        testsupport::saveScreenshot(dlg, "dialogs_file_open_listed_folder");
        EXPECT_GE(header->sectionSize(0), fm.horizontalAdvance("M") * 10) << "the names were squeezed out";
        dlg->reject();
    });
    EXPECT_EQ(fp.getAfile(&owner, "打开书库", true, start, "所有文件|*.*"), "");
    EXPECT_TRUE(inSight) << "a column stands beyond the dialog's edge";
}

// A long path in a refusal is copied out of the box: dragged over with the mouse and Ctrl+C, with the keys at the
// box's button; with nothing selected Ctrl+C copies the whole text.
TEST(MessageBoxDialog, TheTextIsSelectedWithTheMouseAndCopiedWithCtrlC)
{
    QWidget owner;
    owner.show();
    const QString path = QStringLiteral("/home/读者/书库/第一卷.mdb");
    const QString text = QStringLiteral("不能打开书库 <") + path + QStringLiteral(">\n磁盘读写错误");
    QString selected, whole;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        auto *label = box->findChild<QLabel *>("MessageBoxTextLabel");
        ASSERT_NE(label, nullptr);
        const QFontMetrics fm(label->font());
        const int y = fm.height() / 2;
        const QPoint from(fm.horizontalAdvance(QStringLiteral("不能打开书库 <")) + 1, y);
        const QPoint to(fm.horizontalAdvance(QStringLiteral("不能打开书库 <") + path) - 1, y);
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        QTest::mouseMove(label, to);
        QTest::mouseRelease(label, Qt::LeftButton, {}, to);
        box->button(QMessageBox::Ok)->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(box->button(QMessageBox::Ok), Qt::Key_C, Qt::ControlModifier);
        selected = QApplication::clipboard()->text();
        // A click without a drag leaves nothing selected.
        QTest::mouseClick(label, Qt::LeftButton, {}, from);
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        whole = QApplication::clipboard()->text();
        EXPECT_TRUE(box->isVisible()) << "Ctrl+C closed the box";
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBox::show(&owner, text, MessageBox::vbOKOnly | MessageBox::vbCritical, "提示信息"),
              MessageBox::vbOK);
    EXPECT_EQ(selected, path);
    EXPECT_EQ(whole, text);
}

// A box asked for by a window not shown (a window closed meanwhile, a hidden helper) stands over the window the
// user sees, and a box of thousands of names stays inside the screen, its text scrolling.
TEST(MessageBoxDialog, ABoxWithoutAShownOwnerStandsOverTheShownWindowInsideTheScreen)
{
    QMainWindow main;
    main.resize(600, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QWidget hidden;
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << QStringLiteral("第%1个文件.txt").arg(i);
    QWidget *stoodOver = nullptr;
    QRect frame;
    bool scrolls = false;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        stoodOver = box->parentWidget();
        frame = box->frameGeometry();
        auto *area = box->findChild<QScrollArea *>("MessageBoxText");
        scrolls = area && area->verticalScrollBar()->maximum() > 0;
        box->button(QMessageBox::Ok)->click();
    });
    MessageBox::show(&hidden, names.join(QLatin1Char('\n')), MessageBox::vbOKOnly, "提示");
    EXPECT_EQ(stoodOver, &main);
    EXPECT_TRUE(scrolls);
    EXPECT_LE(frame.height(), QApplication::primaryScreen()->availableGeometry().height());
}
