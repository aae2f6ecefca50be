/*
 * A modal folder chooser. prepare() resets the filter, the result, the title and the drive list,
 * then moves to the start folder. gotoFolder() fills the folder list, syncs the drive box and
 * refills the file list through fillFiles() using pattn; each folder item carries its full path in
 * Qt::UserRole. A click on a folder copies its path into the path box, and activating it moves
 * into it. 确定 returns a path only after checkPathBox() has moved to it; renstr holds the result
 * and is cleared on 取消, close and reject.
 */
#include "browser/FormGetPath.h"

#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/VolumeRoots.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {
// Written into the path box when its text is no folder, so the bad path is replaced and cannot be
// taken by 确定.
const QString kNoFolder = QStringLiteral("错误：目录不存在或有问题。");

// Listings are in the order the file system of the library's home lists them: by the upper-cased names.
void sortListing(QStringList &names)
{
    // Compares upper-cased copies, so "apple" comes before "Banana"; a plain comparison would put
    // "Banana" first because capitals sort before small letters.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUpper() < b.toUpper(); });
}

QString withoutTrailingSlash(QString folder)
{
    // Strips every trailing slash but keeps a lone "/", so "/home/a//" becomes "/home/a" and "/"
    // stays "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}
} // namespace

FormGetPath::FormGetPath(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGetPath"));
    setWindowTitle(QStringLiteral("选取文件"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(616, 373);
    setFont(QFont(QStringLiteral("微软雅黑"), 9));

    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setGeometry(8, 8, 220, 24);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    Combo1->setToolTip(QStringLiteral("选择文件类型"));
    Combo1->setGeometry(236, 8, 290, 24);
    Label1 = new QLabel(QStringLiteral("文件类型"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(534, 8, 74, 24);
    Dir1 = new QListWidget(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setGeometry(8, 40, 220, 270);
    File1 = new QListWidget(this);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setGeometry(236, 40, 372, 270);
    File1->setSelectionMode(QAbstractItemView::NoSelection);
    Label2 = UserText::plain(new QLabel(QStringLiteral("所选目录"), this));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 320, 60, 24);
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("双击左中目录窗口中的目录进行选择，此处为所选结果。"));
    Text1->setGeometry(70, 320, 360, 24);
    Command1 = new QPushButton(QStringLiteral("&r确定"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setToolTip(QStringLiteral("所选目录完成后返回"));
    Command1->setGeometry(440, 318, 80, 28);
    Command1->setAutoDefault(false);
    Command2 = new QPushButton(QStringLiteral("&c取消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setToolTip(QStringLiteral("取消当前的操作"));
    Command2->setGeometry(528, 318, 80, 28);
    Command2->setAutoDefault(false);

    // Typing or choosing a pattern refills only the file list; the folder stays.
    connect(Combo1, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        pattn = text;
        fillFiles();
    });
    // Each item's data is its root path, so choosing a drive moves to that root and shows it in
    // the path box.
    connect(Drive1, &QComboBox::activated, this, [this](int) {
        gotoFolder(Drive1->currentData().toString());
        Text1->setText(m_folder);
    });
    // A single click only fills the path box; moving into the folder needs activation (a double
    // click or Enter).
    connect(Dir1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Text1->setText(item->data(Qt::UserRole).toString()); });
    connect(Dir1, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        gotoFolder(item->data(Qt::UserRole).toString());
        Text1->setText(m_folder);
    });
    connect(Text1, &QLineEdit::returnPressed, this, [this] {
        if (checkPathBox())
            Command1->setFocus();
    });
    connect(Command1, &QPushButton::clicked, this, [this] {
        // Only a folder that exists is returned; the error text of the path box never is.
        if (!checkPathBox())
            return;
        // renstr is what browseFolder() returns once exec() ends.
        renstr = Text1->text().trimmed();
        hide();
        done(QDialog::Accepted);
    });
    connect(Command2, &QPushButton::clicked, this, [this] {
        renstr.clear();
        done(QDialog::Rejected);
    });
}

void FormGetPath::prepare()
{
    // The filter is reset before the combo is set, and the blocker stops currentTextChanged from
    // listing files before the folder is known.
    pattn = QStringLiteral("*.*");
    renstr.clear();
    setWindowTitle(titleStr);
    {
        const QSignalBlocker block(Combo1);
        Combo1->clear();
        Combo1->addItems({QStringLiteral("*.jpg"), QStringLiteral("*.bmp"), QStringLiteral("*.pcx"),
                          QStringLiteral("*.txt"), QStringLiteral("*.doc"), QStringLiteral("*.pdf"),
                          QStringLiteral("*.ppt"), QStringLiteral("*.exe"), QStringLiteral("*.*")});
        Combo1->setCurrentText(pattn);
    }
    {
        const QSignalBlocker block(Drive1);
        Drive1->clear();
        // Each drive's data equals its text; gotoFolder() matches the current folder against this
        // data.
        for (const QString &root : ModPublic::volumeRoots())
            Drive1->addItem(root, root);
    }
    if (srcPath.isEmpty())
        srcPath = QDir::currentPath();
    // The current folder is tried only when the start folder failed and no folder is shown yet.
    // The path box still shows srcPath even when it could not be opened.
    if (!gotoFolder(srcPath) && m_folder.isEmpty())
        gotoFolder(QDir::currentPath());
    Text1->setText(srcPath);
    Command1->setFocus();
}

bool FormGetPath::gotoFolder(const QString &folder)
{
    const QString path = withoutTrailingSlash(folder.trimmed());
    // On false the lists and m_folder keep what they showed.
    if (path.isEmpty() || !clsFilePath().pathExist(path))
        return false;
    m_folder = QDir(path).absolutePath();
    Dir1->clear();
    QDir dir(m_folder);
    if (!dir.isRoot()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), Dir1);
        // The ".." entry carries the parent's absolute path, so activating it goes up one level.
        up->setData(Qt::UserRole, QFileInfo(m_folder).absolutePath());
    }
    QStringList folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    sortListing(folders);
    // base always ends in '/', so the root "/" yields "/name" rather than "//name", and the drive
    // match below compares like with like.
    const QString base = m_folder.endsWith(QLatin1Char('/')) ? m_folder : m_folder + QLatin1Char('/');
    for (const QString &name : folders) {
        auto *item = new QListWidgetItem(name, Dir1);
        item->setData(Qt::UserRole, base + name);
    }
    // The drive list follows the folder: the longest root that holds it.
    int best = -1;
    for (int i = 0; i < Drive1->count(); ++i) {
        const QString root = Drive1->itemData(i).toString();
        // For example, with roots "/" and "/home/" and base "/home/a/", both are prefixes and the
        // longer "/home/" is chosen.
        if (base.startsWith(root) && (best < 0 || root.size() > Drive1->itemData(best).toString().size()))
            best = i;
    }
    if (best >= 0) {
        const QSignalBlocker block(Drive1);
        Drive1->setCurrentIndex(best);
    }
    fillFiles();
    return true;
}

void FormGetPath::fillFiles()
{
    File1->clear();
    if (m_folder.isEmpty())
        return;
    QDir dir(m_folder);
    dir.setFilter(QDir::Files | QDir::Hidden);
    // An empty or blank pattern lists every file.
    dir.setNameFilters(pattn.trimmed().isEmpty() ? QStringList{QStringLiteral("*")} : QStringList{pattn.trimmed()});
    QStringList files = dir.entryList(); // name filters match without regard to case
    sortListing(files);
    File1->addItems(files);
}

bool FormGetPath::checkPathBox()
{
    const QString path = Text1->text().trimmed();
    // An empty box fails without looking at the disk; a folder that exists also moves both lists
    // to it.
    if (!path.isEmpty() && gotoFolder(path))
        return true;
    Text1->setText(kNoFolder);
    return false;
}

void FormGetPath::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Another tile at every activation, as at the first showing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ModPublic::setFormWallpaper(this, 0);
}

void FormGetPath::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ModPublic::setFormWallpaper(this, 0);
    // Centres the window on the primary screen's free area each time it is shown.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    Command1->setFocus();
}

void FormGetPath::closeEvent(QCloseEvent *event)
{
    // Closing with the title bar's close box returns "" just as 取消 does.
    renstr.clear();
    QDialog::closeEvent(event);
}

void FormGetPath::reject()
{
    renstr.clear();
    QDialog::reject();
}

namespace Modtree2 {
// The window has no parent, since owner is ignored.
QString browseFolder(QWidget * /*owner*/, const QString &title, const QString &startFolder)
{
    // A window of its own for each call, prepared afresh: nothing of an earlier call shows through.
    FormGetPath window;
    window.srcPath = startFolder;
    window.titleStr = title;
    window.prepare();
    // Blocks until 确定, 取消 or close ends the dialog; renstr then holds either the chosen folder or
    // "".
    window.exec();
    return window.renstr;
}
} // namespace Modtree2
