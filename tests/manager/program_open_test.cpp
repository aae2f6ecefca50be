// Every way a file reaches the desktop's program asks before a program and opens other files at once: the file
// utility object, the file pane's open, the library's own opening through a temporary file, and the display
// object. The desktop is a recording opener; the user's answers are scripted.
#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "display/CMediaShow.h"
#include "display/displayfixture.h"
#include "filelistrows.h"
#include "filelistwait.h"
#include "manager/FileCommands.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "platform/DesktopOpener.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// The display's own fixture (host window, display object, library, recording opener) plus a file pane.
class ProgramOpen : public DisplayTest
{
protected:
    // The display fixture is set up first; the pane then works over the three widgets declared
    // below.
    void SetUp() override
    {
        DisplayTest::SetUp();
        ASSERT_TRUE(files.isValid());
        pane = std::make_unique<FilePane>(&drive, &tree, &list);
        // Messages from the pane are dropped; commands get the same no-op so neither of them
        // reports anywhere.
        pane->showmsg = [](const QString &, int) {};
        commands = std::make_unique<FileCommands>(*pane, nullptr);
        commands->showmsg = pane->showmsg;
    }

    // The local files the desktop was asked to open.
    QStringList openedFiles() const
    {
        // opened holds the URLs that the recording opener received; they are turned into local
        // paths for comparison.
        QStringList out;
        for (const QUrl &url : opened)
            out << url.toLocalFile();
        return out;
    }

    // A file of the pane's folder, selected in the file list.
    void selectFile(const QString &name)
    {
        // The pane is pointed at the temporary folder, and the test waits for the listing to
        // finish before it looks rows up.
        pane->fillFolderTree(files.path());
        tree.setCurrentItem(tree.topLevelItem(0));
        pane->refreshFileList();
        filelistwait::untilListed(*pane);
        // Clearing first keeps a row selected in an earlier pass from staying selected.
        list.clearSelection();
        const QModelIndex row = filelistrows::rowOf(&list, name);
        // When the name is not listed, the current row is left as it is, and the assertion below
        // reports the mismatch.
        if (row.isValid())
            list.setCurrentIndex(row);
        ASSERT_EQ(pane->selectedFile(), files.filePath(name));
    }

    // The widgets are declared before pane and pane before commands, so they are destroyed in
    // reverse order: commands, which holds a reference to *pane, goes first, and the widgets
    // outlive the pane that points at them.
    QTemporaryDir files;
    QComboBox drive;
    QTreeWidget tree;
    FileListView list;
    std::unique_ptr<FilePane> pane;
    std::unique_ptr<FileCommands> commands;
};
} // namespace

TEST_F(ProgramOpen, EveryPathToTheDesktopAsksBeforeAProgramAndOpensOtherFilesAtOnce)
{
    // The literal is split after "\x7f" because a hex escape keeps taking hex digits, so
    // "\x7fE..." would not end at the intended byte; the explicit 7 takes exactly seven bytes, and
    // 64 zero bytes are appended.
    const QByteArray elf = QByteArray("\x7f"
                                      "ELF\x02\x01\x01",
                                      7) +
                           QByteArray(64, '\0');
    struct Type
    {
        const char *name;
        QString ext;
        QByteArray bytes;
        // program says whether a confirmation box is expected before opening.
        bool program;
    };
    // The extension alone does not decide: the two "doc" rows differ only in their content and
    // only one is expected to be asked about, while the upper-case "JAR" is asked about like
    // "jar".
    const Type types[] = {
        {"Java archive", "jar", "PK\x03\x04 java archive", true},
        {"Java archive, upper case", "JAR", "PK\x03\x04 java archive", true},
        {"web archive", "war", "PK\x03\x04 web archive", true},
        {"Java start file", "jnlp", "<?xml version=\"1.0\"?>\n<jnlp codebase=\"https://example.org/\"></jnlp>\n", true},
        {"launcher", "desktop", "[Desktop Entry]\nType=Application\nExec=true\n", true},
        {"shell script", "sh", "echo hi\n", true},
        {"ELF program", "bin", elf, true},
        {"Windows program named as a document", "doc", "MZ\x90\x00 program", true},
        {"zip archive", "zip", "PK\x03\x04 archive", false},
        {"open document", "odt", "PK\x03\x04mimetypeapplication/vnd.oasis.opendocument.text", false},
        {"document", "doc", "\xD0\xCF\x11\xE0 a document", false},
        {"unknown data", "xyz", "plain data", false},
    };

    // The enumerators index pathNames, so both lists must stay in the same order.
    enum Path { FileUtility, FilePaneOpen, LibraryShell, Display };
    const char *const pathNames[] = {"clsFilePath::shellShowFile", "file pane open", "ctreebook::showShell",
                                     "CMediaShow::showData"};
    for (int i = 0; i < static_cast<int>(std::size(types)); ++i) {
        const Type &t = types[i];
        const QString title = QStringLiteral("item%1").arg(i);
        const QString fileName = title + '.' + t.ext;
        // Each type is written once as a file in the temporary folder and once as a library record
        // under category.
        testsupport::writeFile(files.filePath(fileName), t.bytes);
        QByteArray stored = t.bytes;
        const qint32 id = book.insertOrUpdateBin(category, title, stored, static_cast<qint32>(stored.size()), t.ext, 0);
        ASSERT_GT(id, 0);
        // The library keeps a format lower-cased and cut to its field's width ("desktop" is stored as "deskto").
        const QString itemFileName = title + '.' + book.gsByid(id);

        for (const Path path : {FileUtility, FilePaneOpen, LibraryShell, Display}) {
            SCOPED_TRACE(std::string(t.name) + " through " + pathNames[path]);
            // The lambda captures by reference and may run twice for one path, once for the No
            // answer and once for Yes.
            const std::function<void()> open = [&] {
                switch (path) {
                case FileUtility:
                    clsFilePath().shellShowFile(files.filePath(fileName), QString());
                    break;
                case FilePaneOpen:
                    selectFile(fileName);
                    commands->openSelectedFile();
                    break;
                case LibraryShell:
                    book.showShell(id, true);
                    break;
                case Display: {
                    QByteArray bytes;
                    const qint32 n = book.getNR(id, bytes);
                    media->showData(bytes, n, book.gsByid(id), book.BTByID(id), id);
                    break;
                }
                }
            };
            // The library and the display write a file named from the title and the stored format,
            // so for the launcher at index 4 the expected name is item4.deskto rather than
            // item4.desktop.
            const QString name = path == LibraryShell || path == Display ? itemFileName : fileName;
            // The recorders are cleared and the box count is noted, so each pass counts only its
            // own effects.
            opened.clear();
            messages.clear();
            const int asked = MessageBox::shownCount();

            // Only the launcher row takes this branch, and only through the display, which shows
            // the launcher as text without a box and without opening it.
            if (path == Display && t.ext == u"desktop") {
                // The display shows a launcher as the text it is.
                open();
                EXPECT_EQ(MessageBox::shownCount(), asked);
                EXPECT_TRUE(opened.isEmpty());
                EXPECT_EQ(media->currentControl(), text);
                continue;
            }
            if (!t.program) {
                open();
                EXPECT_EQ(MessageBox::shownCount(), asked) << "asked about an ordinary file";
                ASSERT_EQ(opened.size(), 1);
                EXPECT_TRUE(openedFiles()[0].endsWith('/' + name)) << openedFiles()[0].toStdString();
                continue;
            }

            // No comes first: exactly one box is shown, nothing is opened, and no failure message
            // is recorded.
            MessageBox::setNextAnswer(MessageBox::vbNo);
            open();
            ASSERT_EQ(MessageBox::shownCount(), asked + 1) << "not asked, or asked twice";
            // The low three bits of the style are compared with vbYesNo; default button 2 makes No
            // the choice if Enter is pressed.
            EXPECT_EQ(MessageBox::lastStyle() & 0x7, MessageBox::vbYesNo);
            EXPECT_TRUE(MessageBox::lastStyle() & MessageBox::vbDefaultButton2) << "No must be the default";
            EXPECT_TRUE(MessageBox::lastText().contains(name)) << MessageBox::lastText().toStdString();
            EXPECT_TRUE(opened.isEmpty()) << "opened although the user said no";
            EXPECT_TRUE(messages.filter(QStringLiteral("不能打开")).isEmpty()) << "a refusal is no failure";

            // Yes then opens the file exactly once, and the opened file is checked not to have
            // become executable.
            MessageBox::setNextAnswer(MessageBox::vbYes);
            open();
            EXPECT_EQ(MessageBox::shownCount(), asked + 2);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_TRUE(openedFiles()[0].endsWith('/' + name)) << openedFiles()[0].toStdString();
            EXPECT_FALSE(QFileInfo(openedFiles()[0]).isExecutable()) << "nothing is made executable";
        }
    }
}
