#include "display/FormNote.h"

#include "common/MessageBox.h"
#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "display/CMediaShow.h"
#include "display/Form书库列表.h"
#include "platform/apppath.h"
#include "platform/pump.h"
#include "platform/safefilename.h"
#include "store/ctreebook.h"
#include "store/libraryNotes.h"
#include "store/readResult.h"
#include "store/storedform.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/SettingsSections.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>

namespace {
const QString kTextFilter = QStringLiteral("文本文件|*.txt");
const QString kAnyFilter = QStringLiteral("*.*|*.*");
constexpr int kRt1Height = 150;

// A format that may name a file: 1 to 6 ASCII letters or digits; any other becomes "dat".
QString fileFormat(const QString &format)
{
    if (format.isEmpty() || format.size() > 6)
        return QStringLiteral("dat");
    for (QChar c : format)
        if (c.unicode() > 127 || !(c.isDigit() || c.isLetter()))
            return QStringLiteral("dat");
    return format;
}

// The text box's text with the line ends the libraries and files keep.
QString textWithCrLf(const QTextEdit *box)
{
    QString text = box->toPlainText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void setTextFromStore(QTextEdit *box, QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(text);
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &tip)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// The one object of the process (made on first use).
FormNote *g_noteEditorInstance = nullptr;

// What a note saved to a file the user named came to: one that may stand (a folder's sync failed, or the wait was
// stopped while the disk did not answer) is in doubt, never unsaved; otherwise the window's own words.
QString savedOr(const writeOutcome &saved, const QString &file, const QString &done, const QString &failed)
{
    return saved.told(done, failed + saved.reason(), QStringLiteral("<") + file + QStringLiteral(">"),
                      QStringLiteral("保存"), QString(), QStringLiteral("目录"));
}
} // namespace

FormNote &FormNote::instance()
{
    if (!g_noteEditorInstance)
        g_noteEditorInstance = new FormNote;
    return *g_noteEditorInstance;
}

void FormNote::dropInstance()
{
    delete g_noteEditorInstance;
    g_noteEditorInstance = nullptr;
}

FormNote::FormNote() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("FormNote"));
    setWindowTitle(QStringLiteral("书籍注解编辑"));
    resize(600, 520);
    m_dialogPath = platform::appPath();

    Label1 = new QLabel(QStringLiteral("文字注解或笔记："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Command1 =
        button(this, "Command1", QStringLiteral("从文件载入"), QStringLiteral("从文件载入本条目的文本注解或笔记"));
    Command2 = button(this, "Command2", QStringLiteral("保存到文件"), QStringLiteral("将本条目文本注解笔记存入文件"));
    Label3 = new QLabel(QStringLiteral("链接指定："), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setToolTip(QStringLiteral("可以指定链接到书库中3条其他内容"));
    rt1 = new QTextEdit(this);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt1->setAcceptRichText(false);
    Label2 = new QLabel(QStringLiteral("文件注解："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Command3 = button(this, "Command3", QStringLiteral("从文件载入"), QStringLiteral("载入一个本条目相关的文件"));
    Command4 = button(this, "Command4", QStringLiteral("保存到文件"), QStringLiteral("将本条目相关文件注解存入文件"));
    rt2 = new QTextEdit(this);
    rt2->setObjectName(QStringLiteral("rt2"));
    rt2->setAcceptRichText(false);
    rt2->hide();
    Command5 = button(this, "Command5", QStringLiteral("保存"), QStringLiteral("保存文本注解的修改"));
    Command6 = button(this, "Command6", QStringLiteral("返回"), QString());
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    connect(rt1, &QTextEdit::textChanged, this, [this] {
        if (!m_reading)
            m_changed = true;
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { close(); });
    connect(Combo1, &QComboBox::activated, this, [this](int index) { Combo1_Click(index); });
}

FormNote::~FormNote() = default;

void FormNote::setBookID(int32_t id)
{
    if (m_loaded && id != m_bookID) {
        // The notes on show belong to the item they were read from: they are kept (or not) there. Text the
        // library refused stays on show, still of its own item.
        if (!askToSave())
            return;
        m_bookID = id;
        readNotes();
        return;
    }
    m_bookID = id;
}

void FormNote::showNotes()
{
    if (!m_loaded)
        load();
    show();
    raise();
}

void FormNote::load()
{
    m_loaded = true;
    StatusBar1->clearMessage();
    ModPublic::loadWindowPlace(settings::keys::noteWindow, this);

    m_cmedia = new CMediaShow(this);
    m_cmedia->setForms(this);
    m_cmedia->setMenuShow(true);
    m_cmedia->setRtextbox(rt2);
    m_cmedia->setCtlNameID(11);
    m_cmedia->initCls();
    m_cmedia->setCtlOff(nullptr);
    m_cmedia->setDocEditable(false);
    layoutControls();
    readNotes();

    const uint32_t back = ModPublic::colourRef(settings::keys::textBack);
    const QColor backColour(int(back & 0xFF), int((back >> 8) & 0xFF), int((back >> 16) & 0xFF));
    const int32_t fore = Settings::program().font(settings::keys::textFont).Color;
    for (QTextEdit *box : {rt1, rt2}) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, backColour);
        if (fore != -999)
            pal.setColor(QPalette::Text, QColor(fore & 0xFF, (fore >> 8) & 0xFF, (fore >> 16) & 0xFF));
        box->setPalette(pal);
    }
}

void FormNote::readNotes()
{
    if (!m_cbook)
        return;
    m_reading = true;
    setWindowTitle(QStringLiteral("Zelvane书库") + QStringLiteral("-注解浏览与编辑 -- ") +
                   ModPublic::pathLine(*m_cbook, m_bookID));
    fillLinks();
    const readResult<QString> text = libraryNotes(*m_cbook).getNode2Result(m_bookID);
    setTextFromStore(rt1, text.partialValue());
    // A note that could not be read shows as no note, and what is typed over it would replace it unseen: the
    // box takes nothing until it is read again.
    rt1->setReadOnly(text.isFailed());
    if (text.isFailed())
        showStatus(QStringLiteral("不能读取文本注解: ") + text.reason());
    if (m_cmedia) {
        m_cmedia->setCtlOff(nullptr);
        QByteArray bytes;
        QString format;
        const readResult<qint32> file = libraryNotes(*m_cbook).getNode1Result(m_bookID, bytes, format);
        // One line: the text note's failure, read first, is the one shown.
        if (file.isFailed() && !text.isFailed())
            showStatus(QStringLiteral("不能读取文件注解: ") + file.reason());
        if (file.ok() && file.value() > 0 && !bytes.isEmpty()) {
            clsFilePath fp;
            const QString tmp = fp.tmpFileName(fileFormat(format));
            if (!tmp.isEmpty() && fp.saveBinFile(tmp, bytes) == 1)
                m_cmedia->showfile(tmp, format, QString());
            else
                showStatus(QStringLiteral("无法写入临时文件 <") + tmp + QLatin1Char('>'));
        }
    }
    m_reading = false;
    m_changed = false;
}

void FormNote::fillLinks()
{
    Combo1->clear();
    for (int n = 1; n <= 3; ++n) {
        const readResult<qint32> link = libraryNotes(*m_cbook).getBookLinkResult(m_bookID, static_cast<qint16>(n));
        const qint32 id = link.partialValue();
        // A link that could not be read must not look like no link.
        if (link.isFailed()) {
            Combo1->addItem(QStringLiteral("链接%1 ").arg(n) + ModPublic::readFailureText(link.reason()), 0);
            continue;
        }
        if (id == 0) {
            Combo1->addItem(QStringLiteral("链接") + QString::number(n), 0);
            continue;
        }
        // A link into a protected category not opened in this run keeps its path to itself; so does one whose
        // way up cannot be read, saying why.
        const readResult<bool> closed = m_cbook->isBelowLockedCategory(id);
        if (closed.isFailed())
            Combo1->addItem(QStringLiteral("链接%1（不能确认口令: %2）").arg(n).arg(closed.reason()), id);
        else if (closed.value())
            Combo1->addItem(QStringLiteral("链接%1（带口令）").arg(n), id);
        else
            Combo1->addItem(ModPublic::pathLine(*m_cbook, id), id);
    }
    Combo1->setCurrentIndex(2);
}

void FormNote::showStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    // A status line paints, and runs no message.
    StatusBar1->repaint();
}

bool FormNote::refusedAsReadOnly()
{
    if (!m_cbook || !m_cbook->readOnly())
        return false;
    showStatus(QStringLiteral("书库是只读的，不能保存"));
    return true;
}

void FormNote::Combo1_Click(int index)
{
    if (!m_cbook || index < 0 || index > 2 || refusedAsReadOnly())
        return;
    showStatus(QString());
    int32_t start = Combo1->itemData(index).toInt();
    if (start == 0)
        start = m_bookID;
    Form书库列表 &picker = Form书库列表::instance();
    picker.setCtreebook(m_cbook);
    picker.setSelectedID(start);
    picker.exec(this);
    // Closing the picker without a click answers where it started: that is no choice of a link.
    const int32_t result = picker.userChose() ? picker.IDselected() : 0;
    if (result == 0)
        return;
    const writeOutcome linked =
        libraryNotes(*m_cbook).insertBookLinkOutcome(m_bookID, result, static_cast<qint16>(index + 1));
    if (linked.complete()) {
        const readResult<QString> path = m_cbook->getPPathNameResult(result, true);
        const QString shown = path.isFailed() ? ModPublic::readFailureText(path.reason()) : path.value();
        Combo1->setItemText(index, shown);
        Combo1->setItemData(index, result);
        Combo1->setCurrentIndex(index);
        // The link is stored also when its path cannot be read for the message.
        showStatus(QStringLiteral("链接") + QString::number(index + 1) +
                   (path.isFailed() ? QStringLiteral(" 已指定，") : QStringLiteral(" 指定到 ")) + shown);
    } else {
        showStatus(linked.told(QString(), QStringLiteral("链接指定失败：") + linked.reason(),
                               QStringLiteral("链接") + QString::number(index + 1)));
    }
}

void FormNote::Command1_Click()
{
    showStatus(QString());
    clsFilePath fp;
    const QString file = fp.getAfile(this, QStringLiteral("请选择文本注解所在文件"), true, m_dialogPath, kTextFilter);
    if (file.isEmpty())
        return;
    m_dialogPath = file;
    rt1->setPlainText(fp.loadTxtFileWithConv(file).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_changed = true;
}

void FormNote::Command2_Click()
{
    showStatus(QString());
    clsFilePath fp;
    const QString file =
        fp.getAfile(this, QStringLiteral("请选择文本注解文件名"), false, fp.getFilePathName(m_dialogPath), kTextFilter);
    if (file.isEmpty())
        return;
    m_dialogPath = file;
    const writeOutcome saved = disk().write(QStringLiteral("正在保存文件<%1>…").arg(file),
                                            [file, text = textWithCrLf(rt1)](QString *why, bool *inDoubt) {
                                                return clsFilePath().saveTxtFile(file, text, why, inDoubt) == 1;
                                            });
    showStatus(savedOr(saved, file, QStringLiteral("文本注解被保存到文件<") + file + QStringLiteral(">."),
                       QStringLiteral("文本注解未能保存到文件<") + file + QStringLiteral(">: ")));
}

FilePaneDiskJob &FormNote::disk()
{
    if (!m_disk)
        m_disk = std::make_unique<FilePaneDiskJob>(this, rt1, [this](const QString &text) { showStatus(text); });
    return *m_disk;
}

void FormNote::Command5_Click()
{
    saveTextNote();
}

bool FormNote::saveTextNote()
{
    if (!m_cbook || refusedAsReadOnly())
        return false;
    if (rt1->isReadOnly()) {
        showStatus(QStringLiteral("文本注解没有读出, 不能保存。"));
        return false;
    }
    // Text the library refused stays marked as unsaved, so closing still asks.
    const writeOutcome saved = libraryNotes(*m_cbook).insertNode2Outcome(m_bookID, textWithCrLf(rt1));
    // One that may stand stays marked as unsaved too: saving again is harmless, and the close still asks.
    if (!saved.complete()) {
        showStatus(
            saved.told(QString(), QStringLiteral("文本注解保存失败：") + saved.reason(), QStringLiteral("文本注解")));
        return false;
    }
    m_changed = false;
    showStatus(QStringLiteral("文本注解已保存。"));
    return true;
}

void FormNote::Command3_Click()
{
    if (!m_cbook || refusedAsReadOnly())
        return;
    clsFilePath fp;
    const QString file = fp.getAfile(this, QStringLiteral("请选择文件注解文件名"), true, m_dialogPath, kAnyFilter);
    if (file.isEmpty())
        return;
    m_dialogPath = file;
    const QString format = fp.getFileExtName(file).toLower();
    const QString failed = QStringLiteral("文件 ") + file + QStringLiteral(" 记录到当前书项失败。");
    // The whole file is held in memory and in one row: one larger than the store keeps is not read at all.
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > storedform::maxContentSize) {
        showStatus(failed);
        return;
    }
    QByteArray bytes;
    fp.loadBinFile(file, bytes);
    const writeOutcome saved = libraryNotes(*m_cbook).insertNode1Outcome(m_bookID, bytes, format);
    if (!saved.complete()) {
        showStatus(saved.told(QString(), failed + saved.reason(), QStringLiteral("文件注解 ") + file));
        return;
    }
    if (m_cmedia)
        m_cmedia->showfile(file, format, QString());
    showStatus(QStringLiteral("文件 ") + file + QStringLiteral(" 记录到当前书项中。"));
}

void FormNote::Command4_Click()
{
    if (!m_cbook)
        return;
    QByteArray bytes;
    QString format;
    const readResult<qint32> read = libraryNotes(*m_cbook).getNode1Result(m_bookID, bytes, format);
    if (read.isFailed()) {
        showStatus(QStringLiteral("不能读取文件注解: ") + read.reason());
        return;
    }
    if (read.value() <= 0) {
        showStatus(QStringLiteral("当前项目文件注解无内容。"));
        return;
    }
    clsFilePath fp;
    const QString file = fp.getAfile(this, QStringLiteral("请选择文件注解文件名"), false,
                                     fp.getFilePathName(m_dialogPath), kAnyFilter, true);
    if (file.isEmpty())
        return;
    m_dialogPath = file;
    // The stored format names the file, never the extension typed; a format that is no plain extension
    // gives "dat", and the file stays in the folder chosen.
    const QString folder = QFileInfo(file).absolutePath();
    const QString target =
        folder + QLatin1Char('/') +
        platform::safeFileName(fp.getFileTitleName(file, false) + QLatin1Char('.') + fileFormat(format));
    if (!platform::isInsideFolder(folder, target))
        return;
    // The dialog asked about the name typed; a different file of the stored format's name is asked about here,
    // looked for on the worker as the write is.
    const std::optional<bool> there = disk().run<bool>(QStringLiteral("正在查看文件<%1>…").arg(target),
                                                       [target] { return QFileInfo::exists(target); });
    if (!there)
        return;
    if (*there &&
        MessageBox::show(this, QStringLiteral("文件 ") + target + QStringLiteral(" 已存在，要替换吗？"),
                         MessageBox::vbYesNo | MessageBox::vbQuestion, QStringLiteral("提示")) != MessageBox::vbYes)
        return;
    const writeOutcome saved =
        disk().write(QStringLiteral("正在保存文件<%1>…").arg(target), [target, bytes](QString *why, bool *inDoubt) {
            return clsFilePath().saveBinFile(target, bytes, why, inDoubt) == 1;
        });
    showStatus(savedOr(saved, target, QStringLiteral("当前项目文件注解保存到 ") + target + QStringLiteral(" 中。"),
                       QStringLiteral("当前项目文件注解未能保存到 ") + target + QStringLiteral(" 中: ")));
}

bool FormNote::askToSave()
{
    if (m_changed &&
        MessageBox::show(this, QStringLiteral("要保存吗？"), MessageBox::vbYesNo | MessageBox::vbQuestion,
                         QStringLiteral("提示")) == MessageBox::vbYes &&
        !saveTextNote()) {
        // The typed text exists nowhere else: the window stays open with it.
        MessageBox::show(this, StatusBar1->currentMessage(), MessageBox::vbExclamation, QStringLiteral("提示"));
        return false;
    }
    m_changed = false;
    return true;
}

void FormNote::closeEvent(QCloseEvent *event)
{
    if (m_loaded) {
        if (!askToSave()) {
            event->ignore();
            return;
        }
        if (m_cmedia) {
            m_cmedia->setCtlOff(nullptr);
            // The display object leaves its viewers' area behind: the text box comes back to the window and
            // the area goes, so that the next showing does not pile up another.
            QPointer<QWidget> area = m_cmedia->Picture3();
            delete m_cmedia.data();
            rt2->hide();
            rt2->setParent(this);
            delete area.data();
        }
        ModPublic::saveWindowPlace(settings::keys::noteWindow, this);
        m_loaded = false;
    }
    event->accept();
}

void FormNote::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void FormNote::layoutControls()
{
    if (isMinimized())
        return;
    const int w = width();
    const int h = height();
    const int rowH = Command1->sizeHint().height();
    // Top row: caption, the two text-note commands, the link list.
    int x = 4;
    const int y0 = 4;
    for (QWidget *c : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(Command1),
                       static_cast<QWidget *>(Command2), static_cast<QWidget *>(Label3)}) {
        const int cw = c->sizeHint().width();
        c->setGeometry(x, y0, cw, rowH);
        x += cw + 4;
    }
    Combo1->setGeometry(x, y0, std::max(120, w - x - 4), rowH);
    rt1->setGeometry(2, y0 + rowH + 4, w - 2 - 3, kRt1Height);
    const int top3 = rt1->y() + rt1->height() + 1;
    x = 4;
    for (QWidget *c :
         {static_cast<QWidget *>(Label2), static_cast<QWidget *>(Command3), static_cast<QWidget *>(Command4)}) {
        const int cw = c->sizeHint().width();
        c->setGeometry(x, top3, cw, rowH);
        x += cw + 4;
    }
    const int y = top3 + rowH + 1;
    const int sbH = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, h - sbH, w, sbH);
    const int top5 = h - sbH - rowH - 2;
    Command5->setGeometry(w / 2 - Command5->sizeHint().width() - 20, top5, Command5->sizeHint().width(), rowH);
    Command6->setGeometry(w / 2 + 20, top5, Command6->sizeHint().width(), rowH);
    if (m_cmedia)
        m_cmedia->setRect(2, y, w - 4, top5 - y - 1);
    ModPublic::setFormWallpaper(this, 0);
}
