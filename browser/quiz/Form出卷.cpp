#include "browser/quiz/Form出卷.h"

#include "browser/quiz/DocxRender.h"
#include "browser/quiz/ModQuestionDoc.h"
#include "common/Settings.h"
#include "common/cInifile.h"
#include "common/clsFilePath.h"
#include "display/Form书库列表.h"
#include "platform/DocxDocument.h"
#include "platform/OfficeConverter.h"
#include "platform/apppath.h"
#include "platform/atomicfile.h"
#include "platform/pump.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "store/writeOutcome.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/SettingsSections.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A generated document larger than this is not ours to copy.
constexpr qint64 kMaxDocument = 1LL << 30;

platform::DocxDocument heading(qint32 n)
{
    platform::DocxRun run{QStringLiteral("【第%1题】").arg(n)};
    run.font = QStringLiteral("楷体_GB2312");
    run.sizePt = 12;
    run.bold = true;
    platform::DocxDocument d;
    d.appendParagraph({run});
    return d;
}
} // namespace

Form出卷::Form出卷(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form出卷"));
    setWindowTitle(QStringLiteral("出卷"));
    build();
}

Form出卷::~Form出卷()
{
    unload();
}

void Form出卷::build()
{
    auto button = [](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        return b;
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 0);
    outer->setSpacing(1);
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto *strip = new QHBoxLayout(Picture1);
    strip->setContentsMargins(2, 2, 2, 2);
    Command8 = button(Picture1, "Command8", QStringLiteral("选取章节"));
    List1 = new QListWidget(Picture1);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setMaximumHeight(64);
    List1->setMinimumWidth(160);
    Label1 = new QLabel(QStringLiteral("每卷题数:"), Picture1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(QStringLiteral("15"), Picture1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setMaximumWidth(60);
    Command1 = button(Picture1, "Command1", QStringLiteral("出卷"));
    Command3 = button(Picture1, "Command3", QStringLiteral("显示试卷"));
    Command2 = button(Picture1, "Command2", QStringLiteral("参考答案"));
    Command4 = button(Picture1, "Command4", QStringLiteral("保存试卷"));
    Command5 = button(Picture1, "Command5", QStringLiteral("保存答案"));
    Command7 = button(Picture1, "Command7", QStringLiteral("中止"));
    Command7->installEventFilter(this);
    Command6 = button(Picture1, "Command6", QStringLiteral("退出"));
    strip->addWidget(Command8);
    strip->addWidget(List1, 1);
    strip->addWidget(Label1);
    strip->addWidget(Text1);
    for (QPushButton *b : {Command1, Command3, Command2, Command4, Command5, Command7, Command6})
        strip->addWidget(b);
    // The strip keeps its own height; the rest belongs to the paper, shown or not yet.
    Picture1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer->addWidget(Picture1);

    rt1 = new QTextEdit(this);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt1->setReadOnly(true);
    outer->addWidget(rt1, 1);
    rt1->hide();
    outer->addStretch(0);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    ModPublic::addStatusPanels(StatusBar1, {2, 1});
    outer->addWidget(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { showStatus(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), 2); });

    connect(Command8, &QPushButton::clicked, this, [this] { chooseChapter(); });
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_composing)
            return;
        const QList<QListWidgetItem *> chosen = List1->selectedItems();
        if (chosen.isEmpty())
            return;
        delete chosen.first();
        rebuildPool();
    });
    connect(Command1, &QPushButton::clicked, this, [this] { compose(); });
    connect(Command3, &QPushButton::clicked, this, [this] { showDocument(true); });
    connect(Command2, &QPushButton::clicked, this, [this] { showDocument(false); });
    connect(Command4, &QPushButton::clicked, this, [this] { saveDocument(true); });
    connect(Command5, &QPushButton::clicked, this, [this] { saveDocument(false); });
    connect(Command7, &QPushButton::clicked, this, [this] { m_abort = true; });
    connect(Command6, &QPushButton::clicked, this, [this] { reject(); });
    resize(9600 / 15, 7200 / 15);
}

bool Form出卷::event(QEvent *event)
{
    // Loaded once the window is on the screen (its show sent to the system): the chapter's read then paints
    // the window as it goes, instead of holding it unseen.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::ShowToParent && !m_loaded) {
        m_loaded = true;
        formLoad();
    }
    return handled;
}

void Form出卷::formLoad()
{
    m_pool.clear();
    ModPublic::loadWindowPlace(settings::keys::paperWindow, this);
    const QString title =
        clsFilePath().getFileTitleName(cbook ? libraryProperties(*cbook).myDBName() : QString(), false);
    setWindowTitle(QStringLiteral("试卷生成 -- ") + (formName.isEmpty() ? title : formName));
    if (bookID != 0 && cbook)
        runReading([this] { addChapter(bookID); });
    else
        showStatus(QStringLiteral("现共有 0 道题。"), 1);
    ModPublic::applyFontSetting(StatusBar1, settings::keys::statusFont);
    Timer1->start();
}

void Form出卷::done(int result)
{
    // Closing while a paper is being built stops it; the window goes once the composition has returned.
    if (m_composing || m_reading) {
        m_abort = true;
        QTimer::singleShot(0, this, [this, result] { done(result); });
        return;
    }
    unload();
    QDialog::done(result);
}

void Form出卷::unload()
{
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    m_pool.clear();
    ModPublic::saveWindowPlace(settings::keys::paperWindow, this);
}

readResult<qint32> Form出卷::addIDS(qint32 id)
{
    showStatus(QString(), 2);
    if (!cbook)
        return readResult<qint32>::failed(QStringLiteral("书库未打开"));
    // Items too large to be questions are judged by their recorded size and left out; 中止 stops the walk.
    m_poolStopped = false;
    ModQuestionDoc::PoolWalk walk;
    QElapsedTimer shown;
    walk.progress = [&](qint32 done, qint32 total) {
        if (m_abort)
            return false;
        if (done > 1 && done < total && shown.isValid() && !shown.hasExpired(100))
            return true;
        shown.start();
        LongCommand::progress(
            [&] { showStatus(QStringLiteral("正在读取章节的试题：%1 / %2").arg(done).arg(total), 1); });
        return !m_abort;
    };
    const readResult<std::vector<qint32>> ids = ModQuestionDoc::questionsBelow(*cbook, id, &walk);
    m_poolStopped = walk.stopped;
    if (ids.isFailed())
        return readResult<qint32>::failed(ids.reason(), qint32(m_pool.size()));
    m_pool.insert(m_pool.end(), ids.value().begin(), ids.value().end());
    m_tooLarge += walk.tooLarge;
    return readResult<qint32>::of(qint32(m_pool.size()));
}

void Form出卷::runReading(const std::function<void()> &work)
{
    if (m_reading || m_composing) {
        work();
        return;
    }
    m_reading = true;
    m_abort = false;
    // The stop takes the keys for the read: Esc on it stops as its click does.
    QPointer<QWidget> before = focusWidget();
    Command7->setFocus();
    {
        LongCommand command(this, [this] { m_abort = true; });
        command.addStopControl(Command7);
        work();
    }
    m_reading = false;
    m_abort = false;
    giveKeysBack(before);
}

void Form出卷::giveKeysBack(QWidget *before)
{
    // The keys go back to where they were; with none there, Esc closes the window again.
    if (before && before != Command7 && before->isEnabled() && before->isVisible())
        before->setFocus();
    else if (Command7->hasFocus() || focusWidget() == Command7)
        Command7->clearFocus();
}

void Form出卷::rebuildPool()
{
    runReading([this] {
        m_pool.clear();
        m_tooLarge = 0;
        // No count is said after a chapter leaves the list, only what went wrong or was left out.
        const QString before = m_panelTexts[1];
        QString said = before;
        // A chapter whose questions cannot be listed leaves the list: a paper drawn from part of it would not be
        // the one asked for, and the status line says which and why. So do the chapters a 中止 left unread.
        for (int i = 0; i < List1->count();) {
            QListWidgetItem *row = List1->item(i);
            const readResult<qint32> added = addIDS(row->data(Qt::UserRole).toInt());
            if (m_poolStopped) {
                QStringList left;
                while (List1->count() > i) {
                    left << QStringLiteral("<%1>").arg(List1->item(i)->text());
                    delete List1->item(i);
                }
                said = QStringLiteral("已中止：没有读完的章节 %1 已移出列表。现共有 %2 道题。")
                           .arg(left.join(QStringLiteral("、")))
                           .arg(m_pool.size());
                break;
            }
            if (added.isFailed()) {
                said = ModPublic::unreadableText(row->text(), added.reason());
                delete row;
                continue;
            }
            ++i;
        }
        if (said == before && m_tooLarge > 0)
            said = QStringLiteral("现共有 %1 道题。").arg(m_pool.size()) + ModQuestionDoc::tooLargeNote(m_tooLarge);
        showStatus(said, 1);
    });
}

qint32 Form出卷::addChapter(qint32 id)
{
    if (!cbook || id == 0)
        return 0;
    // An item stands for its chapter; a record that cannot be read is no chapter, and that is said.
    const readResult<qint32> chapter = ModQuestionDoc::chapterOf(*cbook, id);
    if (chapter.isFailed()) {
        showStatus(ModPublic::readFailureText(chapter.reason()), 1);
        return qint32(m_pool.size());
    }
    id = chapter.value();
    // A chapter kept closed is not listed; a closed category below it leaves its questions out.
    int leftOut = 0;
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathAndBelow(*cbook, id, false, &leftOut); !step) {
        showStatus(step.statusText(), 1);
        return qint32(m_pool.size());
    }
    // A chapter whose title cannot be read is not taken either: its row would name nothing.
    const readResult<QString> named = libraryRecords(*cbook).BTByIDResult(id);
    if (named.isFailed()) {
        showStatus(ModPublic::readFailureText(named.reason()), 1);
        return qint32(m_pool.size());
    }
    const QString title = named.partialValue();
    // A chapter whose questions cannot all be listed is not taken: nothing of it goes into the pool.
    const qint32 tooLargeBefore = m_tooLarge;
    const readResult<qint32> added = addIDS(id);
    if (m_poolStopped) {
        showStatus(QStringLiteral("已中止：章节 <%1> 没有读完，未加入。现共有 %2 道题。").arg(title).arg(m_pool.size()),
                   1);
        return qint32(m_pool.size());
    }
    if (added.isFailed()) {
        showStatus(ModPublic::unreadableText(title, added.reason()), 1);
        return qint32(m_pool.size());
    }
    bookID = id;
    auto *row = new QListWidgetItem(title, List1);
    row->setData(Qt::UserRole, id);
    const qint32 n = added.value();
    showStatus(QStringLiteral("现共有 %1 道题。").arg(n) + ModQuestionDoc::tooLargeNote(m_tooLarge - tooLargeBefore) +
                   ModPublic::leftOutNote(leftOut),
               1);
    return n;
}

void Form出卷::chooseChapter()
{
    if (!cbook || m_composing)
        return;
    Form书库列表 &picker = Form书库列表::instance();
    picker.setCtreebook(cbook);
    picker.setSelectedID(bookID);
    picker.exec(this);
    const qint32 id = picker.IDselected();
    if (id != 0)
        runReading([this, id] { addChapter(id); });
    else
        showStatus(QStringLiteral("现共有 %1 道题。").arg(m_pool.size()), 1);
}

void Form出卷::drawQuestions(qint32 count)
{
    m_selected.clear();
    const qint32 p = qint32(m_pool.size());
    if (p == 0 || count <= 0)
        return;
    // Every different question can be drawn once; drawing goes on until the count or all of them are chosen.
    const qint32 different = qint32(QSet<qint32>(m_pool.begin(), m_pool.end()).size());
    const qint32 target = std::min(count, different);
    QSet<qint32> chosen;
    qint32 index = 1;
    while (qint32(m_selected.size()) < target) {
        platform::pumpMessages();
        const qint32 id = m_pool[size_t(ModPublic::nextIndex(2, index, 1, p) - 1)];
        if (chosen.contains(id))
            continue;
        chosen.insert(id);
        m_selected.push_back(id);
    }
}

void Form出卷::setBusy(bool busy)
{
    m_composing = busy;
    for (QWidget *w :
         {static_cast<QWidget *>(Command1), static_cast<QWidget *>(Command8), static_cast<QWidget *>(Command4),
          static_cast<QWidget *>(Command5), static_cast<QWidget *>(List1)})
        w->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void Form出卷::compose()
{
    if (m_composing)
        return;
    m_abort = false;
    QString paper, answers;
    QString name;
    QPointer<QWidget> before;
    {
        // 中止, or a close or signal, ends the paper at its next question.
        LongCommand command(this, [this] { m_abort = true; });
        command.addStopControl(Command7);
        before = focusWidget();
        setBusy(true);
        // The stop takes the keys for the run: Esc on it stops as its click does.
        Command7->setFocus();
        showStatus(QStringLiteral("出卷中，请稍等 ...... "), 1);
        const qint32 count = cInifile::CLngDefault(Text1->text().trimmed(), 0);
        drawQuestions(count);
        name = composePaper(paper, answers);
    }
    QString note;
    if (!name.isEmpty()) {
        m_paperFile = paper;
        m_answersFile = answers;
        showDocument(true);
        note = m_note;
    } else {
        m_paperFile.clear();
        m_answersFile.clear();
        rt1->clear();
        rt1->hide();
        note = m_note;
    }
    setBusy(false);
    giveKeysBack(before);
    showStatus((name.isEmpty() ? QStringLiteral("出卷失败！") : QStringLiteral("出卷完成！")) + note, 1);
    m_abort = false;
}

QString Form出卷::composePaper(QString &paperFile, QString &answersFile)
{
    m_note.clear();
    auto fail = [this](const QString &why) {
        showStatus(QStringLiteral("错误：") + why, 1);
        m_note = QStringLiteral("错误：") + why;
        return QString();
    };
    if (!cbook)
        return fail(QStringLiteral("没有打开的书库"));
    clsFilePath fp;
    // Names of the paper's own: a question's source or parts never take them.
    const QString paperName = fp.tmpFileName(QStringLiteral("docx"), QStringLiteral("试卷"));
    const QString answersName = fp.tmpFileName(QStringLiteral("docx"), QStringLiteral("参考答案"));
    if (paperName.isEmpty() || answersName.isEmpty())
        return fail(QStringLiteral("无法建立临时文件"));

    // Each question is read and parsed in its own step, after the pump: the window repaints and a 中止 is seen
    // within one question however large the paper.
    platform::DocxDocument paper, key;
    int skipped = 0;
    QString lastReason;
    for (qsizetype i = 0; i < qsizetype(m_selected.size()); ++i) {
        const qint32 number = qint32(i + 1);
        showStatus(QStringLiteral("正在处理第%1题 ...... ").arg(number), 1);
        platform::pumpMessages();
        if (m_abort)
            break;
        platform::DocxDocument source;
        QString reason;
        if (!readQuestion(m_selected[size_t(i)], number, source, reason)) {
            // Its number stays without a question.
            ++skipped;
            lastReason = reason;
            continue;
        }
        platform::DocxDocument q, a;
        ModQuestionDoc::splitForPaper(source, q, a);
        paper.appendDocument(heading(number));
        paper.appendDocument(q);
        key.appendDocument(heading(number));
        key.appendDocument(a);
    }
    QString why;
    bool paperUnsure = false;
    bool keyUnsure = false;
    const bool paperSaved = paper.save(paperName, &why, &paperUnsure);
    const bool keySaved = paperSaved && key.save(answersName, &why, &keyUnsure);
    if (!keySaved) {
        // A paper without its answers is no paper: what this run put at its names goes, nothing else (a save
        // that failed left the name as it was). The delete refuses a name the engine holds.
        if (paperSaved || paperUnsure)
            clsFilePath().delFile(paperName, true);
        if (keyUnsure)
            clsFilePath().delFile(answersName, true);
        return fail(why);
    }
    if (skipped > 0)
        m_note = QStringLiteral("其中 %1 题无法读取：%2").arg(skipped).arg(lastReason);
    paperFile = paperName;
    answersFile = answersName;
    return paperName;
}

bool Form出卷::readQuestion(qint32 id, qint32 number, platform::DocxDocument &source, QString &reason)
{
    QByteArray bytes;
    if (!ModQuestionDoc::readQuestionBytes(*cbook, id, bytes, reason))
        return false;
    if (ModQuestionDoc::kindOf(bytes) != ModQuestionDoc::Kind::NeedsConversion)
        return ModQuestionDoc::parseQuestionBytes(bytes, source, &reason);
    // A document the converter reads goes through a file of its own.
    clsFilePath fp;
    const QString file =
        fp.tmpFileName(ModQuestionDoc::extensionFor(bytes), QStringLiteral("paper-source-%1").arg(number));
    if (file.isEmpty()) {
        reason = QStringLiteral("无法建立临时文件");
        return false;
    }
    if (!platform::writeFileAtomic(file, bytes, &reason))
        return false;
    QStringList converted;
    QString why;
    const bool ran = platform::OfficeConverter::convertToDocx({file}, converted, &why);
    QFile::remove(file);
    const QString out = ran ? converted.value(0) : QString();
    if (out.isEmpty()) {
        reason = why.isEmpty() ? QStringLiteral("无法转换该试题") : why;
        return false;
    }
    return source.load(out, &reason);
}

void Form出卷::showDocument(bool paper)
{
    const QString file = paper ? m_paperFile : m_answersFile;
    if (file.isEmpty())
        return;
    QString error;
    if (DocxRender::renderFile(file, rt1, &error))
        rt1->show();
    else
        showStatus(error, 1);
}

void Form出卷::saveDocument(bool paper)
{
    const QString source = paper ? m_paperFile : m_answersFile;
    if (source.isEmpty()) {
        showStatus(paper ? QStringLiteral("试卷内容还没有生成。") : QStringLiteral("答案内容还没有生成。"), 1);
        return;
    }
    clsFilePath fp;
    const QString target =
        fp.getAfile(this, paper ? QStringLiteral("请输入试卷文件名") : QStringLiteral("请输入答案文件名"), false,
                    platform::appPath(), QStringLiteral("docx|*.docx"), false, QStringLiteral("docx"));
    if (target.isEmpty())
        return;
    // A copy: the window keeps its document, to show and to save again.
    QByteArray bytes;
    if (!platform::readFileBounded(source, kMaxDocument, bytes)) {
        showStatus(QStringLiteral("出错：无法读取 <%1>").arg(source), 1);
        return;
    }
    // Written on a worker: a target on a mount that stops answering holds this save, not the window.
    const writeOutcome saved =
        disk().write(QStringLiteral("正在保存文件<%1>…").arg(target), [target, bytes](QString *why, bool *inDoubt) {
            return platform::writeFileAtomic(target, bytes, why, inDoubt);
        });
    // The copy may have taken its name (only its folder's sync failed, or the wait was stopped): it may stand.
    showStatus(saved.told(QString(), QStringLiteral("出错：") + saved.reason(),
                          QStringLiteral("<") + target + QStringLiteral(">"), QStringLiteral("写入磁盘"), QString(),
                          QStringLiteral("目录")),
               1);
}

FilePaneDiskJob &Form出卷::disk()
{
    if (!m_disk)
        m_disk = std::make_unique<FilePaneDiskJob>(this, rt1, [this](const QString &text) { showStatus(text, 1); });
    return *m_disk;
}

void Form出卷::showStatus(const QString &text, int panel)
{
    if (panel == 0)
        panel = 1;
    if (panel < 1 || panel > 2)
        return;
    m_panelTexts[panel] = text;
    ModPublic::paintStatusPanel(StatusBar1, panel, text, ModPublic::colourRef(settings::keys::statusBack));
}

QString Form出卷::panelText(int panel) const
{
    return panel >= 1 && panel <= 2 ? m_panelTexts[panel] : QString();
}

bool Form出卷::eventFilter(QObject *watched, QEvent *event)
{
    // Only while a read or a paper runs: otherwise Esc closes the window as in any other.
    if (watched == Command7 && (m_reading || m_composing) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Command7->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Form出卷::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isMinimized())
        return;
    if (auto *p1 = StatusBar1->findChild<QLabel *>(QStringLiteral("panel1")))
        p1->setFixedWidth(width() * 2 / 3);
    ModPublic::setFormWallpaper(this, 0);
    ModPublic::setControlWallpaper(Picture1, 0, 0, 0);
}
