#include "browser/quiz/Form试题库答题.h"

#include "browser/quiz/DocxRender.h"
#include "browser/quiz/ModQuestionDoc.h"
#include "browser/quiz/ModTKtest.h"
#include "common/MessageBox.h"
#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/gui/UserText.h"
#include "display/Form书库列表.h"
#include "platform/pump.h"
#include "store/answerDatabase.h"
#include "store/libraryLocks.h"
#include "store/libraryProperties.h"
#include "store/libraryRecords.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/ModPublic_passwords.h"
#include "ui/SettingsSections.h"

#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The counts of the pass live as long as the program: closing the window does not end a pass.
struct PassCounts
{
    qint32 presented = 0;
    qint32 correct = 0;
};
PassCounts &counts()
{
    static PassCounts c;
    return c;
}

// Trims blanks at both ends, as answers have always been trimmed.
QString trimSpaces(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// A percentage to the nearest whole number, halves away from zero.
qint64 roundedScore(double score)
{
    return std::llround(score);
}

QString withoutMark(QString title)
{
    while (title.endsWith(QLatin1Char('\r')) || title.endsWith(QLatin1Char('\n')))
        title.chop(1);
    return title;
}
} // namespace

qint32 Form试题库答题::presentedCount()
{
    return counts().presented;
}

qint32 Form试题库答题::correctCount()
{
    return counts().correct;
}

void Form试题库答题::resetCounts()
{
    counts() = PassCounts{};
}

QString Form试题库答题::gradeText(double score)
{
    if (score >= 90)
        return QStringLiteral("你的成绩优秀，恭喜你，请继续努力。");
    if (score >= 80)
        return QStringLiteral("你的成绩良好，请继续努力。");
    if (score >= 60)
        return QStringLiteral("你的成绩一般，请加油啊。");
    return QStringLiteral("你的成绩不好，加油啊。");
}

Form试题库答题::Form试题库答题(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form试题库答题"));
    setWindowTitle(QStringLiteral("试题库答题"));
    QFont f = font();
    f.setFamilies({QStringLiteral("微软雅黑"), f.family()});
    setFont(f);
    build();
}

Form试题库答题::~Form试题库答题()
{
    unload();
}

void Form试题库答题::build()
{
    auto label = [this](QWidget *parent, const char *name, const QString &text) {
        auto *l = UserText::plain(new QLabel(text, parent));
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    auto button = [this](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromUtf8(name));
        b->setAutoDefault(false);
        return b;
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 0);
    outer->setSpacing(1);

    auto *top = new QHBoxLayout;
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumWidth(160);
    Command8 = button(this, "Command8", QStringLiteral("章节"));
    Label9 = label(this, "Label9", QString());
    Label9->setMinimumWidth(40);
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    auto *opts = new QHBoxLayout(Picture1);
    opts->setContentsMargins(0, 0, 0, 0);
    const QString optionText[2] = {QStringLiteral("顺序出题"), QStringLiteral("随机出题")};
    for (int i = 0; i < 2; ++i) {
        Option2[i] = new QRadioButton(optionText[i], Picture1);
        Option2[i]->setObjectName(QStringLiteral("Option2"));
        Option2[i]->setProperty("index", i);
        opts->addWidget(Option2[i]);
        connect(Option2[i], &QRadioButton::clicked, this, [this, i] {
            Option2[i]->setChecked(true);
            m_random = i == 1;
        });
    }
    Label7 = label(this, "Label7", QString());
    Command11 = button(this, "Command11", QStringLiteral("中止"));
    Command11->hide();
    Command11->installEventFilter(this);
    connect(Command11, &QPushButton::clicked, this, [this] { m_stopRead = true; });
    top->addWidget(Combo1);
    top->addWidget(Command8);
    top->addWidget(Label9, 1);
    top->addWidget(Picture1);
    top->addWidget(Label7);
    top->addWidget(Command11);
    outer->addLayout(top);

    // The document area: both panes and the record list share it, placed by layoutArea.
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("area"));
    m_area->installEventFilter(this);
    Label1 = label(m_area, "Label1", QStringLiteral("题目："));
    Label4 = label(m_area, "Label4", QStringLiteral("答案："));
    rt1 = new QTextEdit(m_area);
    rt1->setObjectName(QStringLiteral("rt1"));
    rt2 = new QTextEdit(m_area);
    rt2->setObjectName(QStringLiteral("rt2"));
    for (QTextEdit *t : {rt1, rt2}) {
        t->setReadOnly(true);
        t->hide();
    }
    Label4->hide();
    lvw1 = new QTreeWidget(m_area);
    lvw1->setObjectName(QStringLiteral("lvw1"));
    lvw1->setRootIsDecorated(false);
    lvw1->setHeaderLabels(
        {QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("应答"), QStringLiteral("对错")});
    lvw1->hide();
    Command6 = button(m_area, "Command6", QStringLiteral("↑"));
    outer->addWidget(m_area, 1);

    Picture2 = new QWidget(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    auto *strip = new QGridLayout(Picture2);
    strip->setContentsMargins(2, 2, 2, 2);
    Label5 = label(Picture2, "Label5", QStringLiteral("请回答："));
    Text2 = new QLineEdit(Picture2);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->installEventFilter(this);
    Command3 = button(Picture2, "Command3", QStringLiteral("我答"));
    Command1 = button(Picture2, "Command1", QStringLiteral("--〉下一题"));
    Command2 = button(Picture2, "Command2", QStringLiteral("答案"));
    Command4 = button(Picture2, "Command4", QStringLiteral("察看今日练习"));
    Command7 = button(Picture2, "Command7", QStringLiteral("察看昨日练习"));
    Command10 = button(Picture2, "Command10", QStringLiteral("清除历史答题记录"));
    Command5 = button(Picture2, "Command5", QStringLiteral("退出"));
    Label2 = label(Picture2, "Label2", QStringLiteral("你的回答是："));
    Label3 = label(Picture2, "Label3", QStringLiteral("正确答案是："));
    Label6 = label(Picture2, "Label6", QString());
    int col = 0;
    strip->addWidget(Label5, 0, col++);
    strip->addWidget(Text2, 0, col++);
    for (QPushButton *b : {Command3, Command1, Command2, Command4, Command7, Command10, Command5})
        strip->addWidget(b, 0, col++);
    strip->setColumnStretch(1, 1);
    Text2->setMinimumWidth(120);
    auto *verdicts = new QHBoxLayout;
    verdicts->addWidget(Label2);
    verdicts->addSpacing(12);
    verdicts->addWidget(Label3);
    verdicts->addStretch(1);
    verdicts->addWidget(Label6);
    strip->addLayout(verdicts, 1, 0, 1, col);
    outer->addWidget(Picture2);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    ModPublic::addStatusPanels(StatusBar1, {2, 1});
    outer->addWidget(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this,
            [this] { showStatus(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), 2); });

    connect(Command8, &QPushButton::clicked, this, [this] { chooseChapter(); });
    connect(Combo1, &QComboBox::activated, this, [this](int index) { chapterFromHistory(index); });
    connect(Command1, &QPushButton::clicked, this, [this] {
        Label2->clear();
        Label3->clear();
        nextQuestion();
        rt2->hide();
        Label4->hide();
        Text2->setFocus();
    });
    connect(Command3, &QPushButton::clicked, this, [this] { checkAnswer(true); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        if (!m_answered) {
            Label3->setText(QStringLiteral("请先回答。"));
            return;
        }
        showAnswer();
    });
    connect(Command4, &QPushButton::clicked, this,
            [this] { showAnswerHistory(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))); });
    connect(Command7, &QPushButton::clicked, this,
            [this] { showAnswerHistory(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd"))); });
    connect(Command6, &QPushButton::clicked, this, [this] {
        lvw1->hide();
        setPanesVisible(true);
    });
    connect(Command10, &QPushButton::clicked, this, [this] { clearAllRecords(); });
    connect(Command5, &QPushButton::clicked, this, [this] { reject(); });
    resize(9600 / 15, 7200 / 15);
}

bool Form试题库答题::event(QEvent *event)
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

void Form试题库答题::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Text2->setFocus();
}

void Form试题库答题::formLoad()
{
    m_random = false;
    Option2[0]->setChecked(true);
    m_passCounter = 0;
    lvw1->hide();
    const QString title =
        clsFilePath().getFileTitleName(cbook ? libraryProperties(*cbook).myDBName() : QString(), false);
    setWindowTitle(!formName.isEmpty() ? formName : QStringLiteral("试题库答题 -- ") + title);
    ModPublic::applyFontSetting(StatusBar1, settings::keys::statusFont);
    Timer1->start();

    QString error;
    m_tableName = title;
    if (!cbook)
        error = QStringLiteral("没有打开的书库");
    else
        error = m_answers.open(m_tableName).reason();
    if (!m_answers.isOpen()) {
        m_loadFailed = true;
        MessageBox::show(this, QStringLiteral("错误信息：") + error, MessageBox::vbCritical, QStringLiteral("提示"));
        return;
    }
    runReading([this] { setChapter(bookID); });
    ModPublic::loadWindowPlace(settings::keys::practiceWindow, this);
    if (!m_readStopped)
        nextQuestion();
}

void Form试题库答题::done(int result)
{
    unload();
    QDialog::done(result);
}

void Form试题库答题::unload()
{
    if (m_unloaded || !m_loaded)
        return;
    m_unloaded = true;
    Timer1->stop();
    m_answers.close();
    ModPublic::saveWindowPlace(settings::keys::practiceWindow, this);
}

void Form试题库答题::setChapter(qint32 id)
{
    if (id == 0 || !cbook)
        return;
    // An item stands for its chapter; a record that cannot be read is no chapter, and that is said.
    const readResult<qint32> chapter = ModQuestionDoc::chapterOf(*cbook, id);
    if (chapter.isFailed()) {
        showStatus(ModPublic::readFailureText(chapter.reason()), 1);
        return;
    }
    id = chapter.value();
    // A chapter kept closed gives no questions; a closed category below it leaves its questions out.
    int leftOut = 0;
    if (const ModPublic::PasswordStep step = ModPublic::unlockPathAndBelow(*cbook, id, false, &leftOut); !step) {
        showStatus(step.statusText(), 1);
        return;
    }
    // A chapter whose title cannot be read is not taken either: its entry would name nothing.
    const readResult<QString> named = libraryRecords(*cbook).BTByIDResult(id);
    if (named.isFailed()) {
        showStatus(ModPublic::readFailureText(named.reason()), 1);
        return;
    }
    const QString title = named.partialValue();
    // A chapter whose questions cannot all be listed is not taken: the practice stays on what it had.
    // Items too large to be questions are judged by their recorded size and left out, and said.
    ModQuestionDoc::PoolWalk walk;
    QElapsedTimer shown;
    walk.progress = [&](qint32 done, qint32 total) {
        if (done > 1 && done < total && shown.isValid() && !shown.hasExpired(100))
            return !m_stopRead;
        shown.start();
        return readingStep(QStringLiteral("正在读取章节 <%1> 的试题：%2 / %3").arg(title).arg(done).arg(total));
    };
    const readResult<std::vector<qint32>> questions = ModQuestionDoc::questionsBelow(*cbook, id, &walk);
    if (walk.stopped) {
        m_readStopped = true;
        showStatus(QStringLiteral("已中止：章节 <%1> 的试题没有读完，未选用").arg(title), 1);
        return;
    }
    if (questions.isFailed()) {
        showStatus(ModPublic::unreadableText(title, questions.reason()), 1);
        return;
    }
    bookID = id;
    clsFilePath().comboAddItem(Combo1, title, 30, id);
    m_pool = questions.value();
    Label7->setText(QStringLiteral("共 %1 题").arg(m_pool.size()));
    QString notes = ModQuestionDoc::tooLargeNote(walk.tooLarge);
    if (leftOut > 0)
        notes += ModPublic::leftOutNote(leftOut);
    if (!notes.isEmpty())
        showStatus(QStringLiteral("共 %1 题").arg(m_pool.size()) + notes, 1);
}

void Form试题库答题::runReading(const std::function<void()> &work)
{
    if (m_reading) {
        work();
        return;
    }
    m_reading = true;
    m_stopRead = false;
    m_readStopped = false;
    m_beforeReading = m_panelTexts[1];
    m_readingLine.clear();
    Command11->setEnabled(true);
    Command11->show();
    // The stop takes the keys for the read: Esc on it stops as its click does.
    Command11->setFocus();
    {
        LongCommand command(this, [this] { m_stopRead = true; });
        command.addStopControl(Command11);
        work();
    }
    Command11->hide();
    Text2->setFocus();
    // A progress line left standing is no news: panel 1 shows again what it showed before the read.
    if (!m_readingLine.isEmpty() && m_panelTexts[1] == m_readingLine)
        showStatus(m_beforeReading, 1);
    m_reading = false;
}

bool Form试题库答题::readingStep(const QString &line)
{
    // A stop belongs to the read it was pressed in.
    if (!m_reading)
        m_stopRead = false;
    if (m_stopRead) {
        m_readStopped = true;
        return false;
    }
    m_readingLine = line;
    LongCommand::progress([&] { showStatus(line, 1); });
    if (m_stopRead)
        m_readStopped = true;
    return !m_stopRead;
}

void Form试题库答题::nextQuestion()
{
    const qint32 n = qint32(m_pool.size());
    // Nothing to ask: no pass, no score over zero questions.
    if (n == 0)
        return;
    ++m_passCounter;
    if (m_random || m_passCounter <= n) {
        m_answered = false;
        qint32 qid = std::min(m_passCounter, n);
        ModPublic::nextIndex(m_random ? 2 : 1, qid, 1, n);
        m_rec.qid = qid;
        m_rec.qbookid = m_pool[size_t(qid - 1)];
        m_rec.yourAnswer.clear();
        m_rec.rn = 0;
        runReading([this] { loadQuestion(m_rec.qbookid); });
        showQuestionPart(QStringLiteral("内容"));
        Text2->clear();
        Text2->setFocus();
        // Only a question that can be judged takes part in the pass and its score.
        m_inPass = m_readable && m_rec.hasAnswer;
        if (m_inPass)
            ++counts().presented;
        return;
    }
    // Every question of the chapter was shown: the pass ends with its grade, which stays with the summary.
    const PassCounts c = counts();
    if (c.presented > 0) {
        const double score = double(c.correct) * 100.0 / double(c.presented);
        showStatus(QStringLiteral("本次答题完毕，") + gradeText(score) + summary(), 1);
    }
    m_passCounter = 0;
    resetCounts();
    m_inPass = false;
    Label6->clear();
    Label9->clear();
    Text2->clear();
}

QString Form试题库答题::summary() const
{
    const PassCounts c = counts();
    const double score = c.presented > 0 ? double(c.correct) * 100.0 / double(c.presented) : 0.0;
    return QStringLiteral("总共答题 %1 个，回答正确 %2 个，得分 %3")
        .arg(c.presented)
        .arg(c.correct)
        .arg(roundedScore(score));
}

qint32 Form试题库答题::loadQuestion(qint32 id)
{
    m_rec.metadata.clear();
    QString reason;
    // The question's read is a step of its own: 中止 before it leaves the question unread.
    const bool go = cbook && readingStep(QStringLiteral("正在读取试题 <%1> ……").arg(ModPublic::shownTitle(*cbook, id)));
    if (cbook && !go)
        reason = QStringLiteral("已中止，试题没有读取");
    const QString source = go ? ModQuestionDoc::fetchQuestionDoc(*cbook, id, &reason) : QString();
    const qint32 length = source.isEmpty() ? 0 : qint32(std::min<qint64>(QFileInfo(source).size(), INT32_MAX));
    QString questionFile, answerFile;
    const QString name = source.isEmpty()
                             ? QString()
                             : ModQuestionDoc::splitQuestionDoc(source, questionFile, answerFile, m_rec, &reason);
    if (!source.isEmpty())
        QFile::remove(source);
    m_readable = !name.isEmpty();
    if (m_readable) {
        Label9->setText(withoutMark(m_rec.title));
        Label6->setText(m_rec.metadata);
    } else {
        m_rec.title.clear();
        m_rec.rightAnswer.clear();
        m_rec.metadata.clear();
        m_rec.questionFile.clear();
        m_rec.answerFile.clear();
        Label9->clear();
        Label6->clear();
        showStatus(QStringLiteral("<%1>: %2").arg(ModPublic::shownTitle(*cbook, id), reason), 1);
    }
    return length;
}

void Form试题库答题::showQuestionPart(const QString &which)
{
    const bool question = which == QStringLiteral("内容");
    QTextEdit *pane = question ? rt1 : rt2;
    const QString file = question ? m_rec.questionFile : m_rec.answerFile;
    QString error;
    if (file.isEmpty() || !DocxRender::renderFile(file, pane, &error)) {
        pane->hide();
        if (!error.isEmpty())
            showStatus(error, 1);
    } else if (!lvw1->isVisible()) {
        pane->show();
        pane->raise();
    }
    if (!question)
        Label4->setVisible(pane->isVisible());
    platform::paintPending();
}

void Form试题库答题::showAnswer()
{
    showQuestionPart(QStringLiteral("答案"));
    Label3->setText(m_rec.rightAnswer.isEmpty() ? QString() : QStringLiteral("正确答案是：") + m_rec.rightAnswer);
}

void Form试题库答题::setPanesVisible(bool visible)
{
    // A pane with nothing to show stays hidden.
    rt1->setVisible(visible && !m_rec.questionFile.isEmpty());
    rt2->setVisible(visible && !m_rec.answerFile.isEmpty() && Label4->property("shown").toBool());
    Label4->setVisible(rt2->isVisible());
    if (visible)
        rt2->raise();
}

void Form试题库答题::checkAnswer(bool lowerCase)
{
    if (m_answered) {
        Label3->setText(QStringLiteral("不能重复回答！"));
        return;
    }
    // A question that could not be read has no right answer to judge against.
    if (!m_readable || !m_answers.isOpen())
        return;
    // Without an answer paragraph there is nothing to compare with: an empty answer would pass as right.
    if (!m_rec.hasAnswer) {
        Label3->clear();
        rt2->setPlainText(QStringLiteral("本题没有“答案：”段落，不能判断回答对错，不计分。"));
        if (!lvw1->isVisible()) {
            rt2->show();
            rt2->raise();
            Label4->show();
        }
        return;
    }
    QString typed = trimSpaces(Text2->text());
    if (lowerCase)
        typed = typed.toLower();
    Label2->setText(QStringLiteral("你的回答是：") + typed);
    const bool right = ModTKtest::normalizeAnswer(m_rec.rightAnswer) == ModTKtest::normalizeAnswer(typed);
    Label3->setText(right ? QStringLiteral("回答正确。") : QStringLiteral("回答错误。"));
    m_rec.rn = right ? 1 : 0;
    m_rec.yourAnswer = typed;
    const writeOutcome stored = m_answers.save(ModTKtest::recordOf(m_rec), QDate::currentDate());
    const bool saved = stored.complete();
    m_answered = true;
    // The answer is judged and counts in the pass either way; the day's list will not hold it, and says so (or
    // that it may, when its commit failed at its sync: the record is in the answer file, which this window opens
    // again, not in the library).
    const QString notSaved = stored.told(
        QString(), QStringLiteral("答题记录没有保存：") + stored.reason(), QStringLiteral("答题记录"),
        QStringLiteral("存入") + QFileInfo(answerDatabase::path()).fileName(), QString(), QStringLiteral("答题窗口"));
    if (!saved)
        showStatus(notSaved, 1);
    // A question left on screen after its pass ended is judged and kept, but counts in no pass.
    if (!m_inPass)
        return;
    if (right)
        ++counts().correct;
    if (counts().presented <= 0)
        return;
    if (saved) {
        showStatus(summary(), 1);
        return;
    }
    // What happened to the record comes first; the score follows only where the panel shows it whole (it is shown
    // again with the next answer).
    const QString both = notSaved + (stored.mayHaveStood() ? QString() : QStringLiteral("；")) + summary();
    showStatus(fitsStatusPanel(both) ? both : notSaved, 1);
}

bool Form试题库答题::fitsStatusPanel(const QString &text) const
{
    const auto *panel = StatusBar1->findChild<QLabel *>(QStringLiteral("panel1"));
    // The panel paints its text with the bar's font, three pixels in from each side.
    return panel && QFontMetrics(StatusBar1->font()).horizontalAdvance(text) <= panel->contentsRect().width() - 6;
}

void Form试题库答题::showAnswerHistory(const QString &day)
{
    lvw1->clear();
    if (!m_answers.isOpen())
        return;
    const readResult<QList<answerRecord>> records = m_answers.answersOfDay(day.toInt());
    const QString failure = records.reason();
    int rows = 0, right = 0, closed = 0;
    QString unconfirmed;
    // What was read before a failure is listed; the status says the list is not whole.
    for (const answerRecord &r : records.partialValue()) {
        // A record's right answer is the question's own text: one whose question lies in a protected
        // category not opened in this run is left out of the list and of its score, as is one whose way up
        // cannot be read (the status says why).
        const readResult<bool> locked =
            cbook ? libraryLocks(*cbook).isBelowLockedCategory(r.qbookid) : readResult<bool>::of(false);
        if (locked.isFailed() && unconfirmed.isEmpty())
            unconfirmed = locked.reason();
        if (locked.isFailed() || locked.value()) {
            ++closed;
            continue;
        }
        ++rows;
        const bool ok = r.rn != 0;
        if (ok)
            ++right;
        auto *row = new QTreeWidgetItem(lvw1);
        row->setData(0, Qt::UserRole, QStringLiteral("k%1").arg(rows));
        row->setText(0, QString::number(r.qid));
        row->setText(1, trimSpaces(r.rightAnswer));
        row->setText(2, trimSpaces(r.yourAnswer));
        row->setText(3, ok ? QStringLiteral("对") : QStringLiteral("错"));
    }
    // A list that could not be read whole is no day without answers, nor a score.
    QString text = !failure.isEmpty() ? QStringLiteral("读取答题记录出错：") + failure
                   : rows == 0        ? QStringLiteral("还没有答题。")
                                      : QStringLiteral("共 %1 题，答对 %2 题，得 %3 分")
                                     .arg(rows)
                                     .arg(right)
                                     .arg(roundedScore(double(right) * 100.0 / rows));
    if (!unconfirmed.isEmpty())
        text += QStringLiteral("（不能确认口令: %1，另有%2条记录未列入）").arg(unconfirmed).arg(closed);
    else if (closed > 0)
        text += QStringLiteral("（另有%1条记录属于未打开的带口令类型，未列入）").arg(closed);
    Label4->setProperty("shown", rt2->isVisible());
    rt1->hide();
    rt2->hide();
    Label4->hide();
    lvw1->show();
    lvw1->raise();
    Command6->raise();
    ModPublic::setListViewWallpaper(lvw1, 0, 0);
    showStatus(text, 1);
}

void Form试题库答题::clearAllRecords()
{
    if (!m_answers.isOpen())
        return;
    const writeOutcome cleared = m_answers.deleteAll();
    // The records are in the answer file, which this window opens again, not in the library.
    if (!cleared.complete())
        showStatus(cleared.told(QString(), QStringLiteral("清除答题记录出错：") + cleared.reason(),
                                QStringLiteral("答题记录"),
                                QStringLiteral("清除出") + QFileInfo(answerDatabase::path()).fileName(), QString(),
                                QStringLiteral("答题窗口")),
                   1);
    else if (cleared.count() > 0)
        showStatus(QStringLiteral("共清除 %1 条答题记录。").arg(cleared.count()), 1);
}

void Form试题库答题::startPass()
{
    m_passCounter = 0;
    resetCounts();
    m_inPass = false;
    Text2->clear();
    Label9->clear();
    Label6->clear();
}

void Form试题库答题::chooseChapter()
{
    if (!cbook || m_loadFailed)
        return;
    Form书库列表 &picker = Form书库列表::instance();
    picker.setCtreebook(cbook);
    const int current = Combo1->currentIndex();
    picker.setSelectedID(current >= 0 ? Combo1->itemData(current).toInt() : 0);
    picker.exec(this);
    runReading([&] { setChapter(picker.IDselected()); });
    // A stopped read changes nothing: the pass and the question on screen stay.
    if (m_readStopped)
        return;
    startPass();
    nextQuestion();
    Text2->setFocus();
}

void Form试题库答题::chapterFromHistory(int index)
{
    if (index < 0 || m_loadFailed)
        return;
    startPass();
    runReading([&] { setChapter(Combo1->itemData(index).toInt()); });
    if (!m_readStopped)
        nextQuestion();
    Text2->setFocus();
}

void Form试题库答题::showStatus(const QString &text, int panel)
{
    if (panel == 0)
        panel = 1;
    if (panel < 1 || panel > 2)
        return;
    m_panelTexts[panel] = text;
    ModPublic::paintStatusPanel(StatusBar1, panel, text, ModPublic::colourRef(settings::keys::statusBack));
}

QString Form试题库答题::panelText(int panel) const
{
    return panel >= 1 && panel <= 2 ? m_panelTexts[panel] : QString();
}

void Form试题库答题::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (isMinimized())
        return;
    const int w = width();
    if (auto *p1 = StatusBar1->findChild<QLabel *>(QStringLiteral("panel1")))
        p1->setFixedWidth(w * 2 / 3);
    ModPublic::setFormWallpaper(this, 0);
    ModPublic::setControlWallpaper(Picture2, 0, 0, 0);
    ModPublic::setControlWallpaper(lvw1, 0, 0, 0);
}

void Form试题库答题::layoutArea()
{
    const int aw = m_area->width(), ah = m_area->height();
    const int labelW = std::max(Label1->sizeHint().width(), Label4->sizeHint().width());
    const QSize up = Command6->sizeHint();
    Command6->setGeometry(aw - up.width() - 1, 1, up.width(), up.height());
    const int left = labelW + 1;
    const int right = aw - up.width() - 1 - 2;
    const int areaW = std::max(10, right - left), areaH = std::max(10, ah - 1);
    rt1->setGeometry(left, 0, areaW, std::max(10, areaH - 3));
    rt2->setGeometry(left, areaH / 2, areaW, std::max(10, areaH - areaH / 2 - 3));
    lvw1->setGeometry(left, 0, areaW, areaH);
    Label1->setGeometry(0, 4, labelW, Label1->sizeHint().height());
    Label4->setGeometry(0, areaH / 2 + 4, labelW, Label4->sizeHint().height());
}

bool Form试题库答题::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area && event->type() == QEvent::Resize)
        layoutArea();
    if (watched == Command11 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Command11->click();
        return true;
    }
    if (watched == Text2 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            checkAnswer(false);
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            Command1->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
