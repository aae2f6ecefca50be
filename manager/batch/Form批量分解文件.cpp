#include "manager/batch/Form批量分解文件.h"

#include "common/gui/WindowPlace.h"
#include "manager/batch/TextSplit.h"
#include "platform/pump.h"
#include "store/writeOutcome.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicWallpaper.h"
#include "ui/Modtree3_dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

Form批量分解文件::Form批量分解文件(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form批量分解文件"));
    setWindowTitle(QStringLiteral("批量分解文件"));
    WindowPlace::keepOnScreenWhenShown(this);
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    v->addLayout(g);
    const auto named = [](auto *w, const char *name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Text1 = named(new QLineEdit(this), "Text1");
    Command2 = named(new QPushButton(QStringLiteral("目录"), this), "Command2");
    Text8 = named(new QLineEdit(QStringLiteral("1000"), this), "Text8");
    Text9 = named(new QLineEdit(QStringLiteral("100"), this), "Text9");
    Check1 = named(new QCheckBox(QStringLiteral("包括子目录"), this), "Check1");
    Check2 = named(new QCheckBox(QStringLiteral("到各自单独子目录"), this), "Check2");
    Check3 = named(new QCheckBox(QStringLiteral("完成后删除原文件"), this), "Check3");
    for (QCheckBox *c : {Check1, Check2, Check3})
        c->setChecked(true);
    Label3 = named(new QLabel(QStringLiteral("注：只处理文本文件"), this), "Label3");
    Command1 = named(new QPushButton(QStringLiteral("执行"), this), "Command1");
    Command3 = named(new QPushButton(QStringLiteral("返回"), this), "Command3");
    g->addWidget(new QLabel(QStringLiteral("目录:"), this), 0, 0);
    g->addWidget(Text1, 0, 1, 1, 3);
    g->addWidget(Command2, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("限制条件："), this), 1, 0);
    auto *limit = new QHBoxLayout;
    limit->addWidget(new QLabel(QStringLiteral("只分解大于"), this));
    limit->addWidget(Text8);
    limit->addWidget(new QLabel(QStringLiteral("K"), this));
    limit->addStretch();
    g->addLayout(limit, 1, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("每个分解大小："), this), 2, 0);
    auto *size = new QHBoxLayout;
    size->addWidget(Text9);
    size->addWidget(new QLabel(QStringLiteral("K"), this));
    size->addStretch();
    g->addLayout(size, 2, 1, 1, 3);
    g->addWidget(Check1, 3, 1);
    g->addWidget(Check2, 3, 2);
    g->addWidget(Check3, 3, 3);
    g->addWidget(Label3, 4, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(Command3);
    v->addLayout(buttons);
    LabelDone = named(new QLabel(this), "LabelDone");
    LabelDone->setWordWrap(true);
    LabelDone->setTextFormat(Qt::PlainText);
    LabelDone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelDone->hide();
    v->addWidget(LabelDone);
    v->addStretch();
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    v->addWidget(StatusBar1);
    resize(520, 240);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void Form批量分解文件::setPath(const QString &path)
{
    Text1->setText(path);
}

bool Form批量分解文件::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        ModPublic::setFormWallpaper(this, 0);
    return QWidget::event(e);
}

void Form批量分解文件::showStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    StatusBar1->repaint();
}

void Form批量分解文件::showDone(const QString &text)
{
    showStatus(text);
    LabelDone->setText(text);
    LabelDone->setVisible(!text.isEmpty());
}

void Form批量分解文件::Command1_Click()
{
    LabelDone->hide();
    const QString target = Text1->text().trimmed();
    if (target.isEmpty()) {
        showStatus(QStringLiteral("指定目录！"));
        return;
    }
    batch::SplitOptions options;
    bool sizeOk = false;
    const double segment = Text9->text().trimmed().toDouble(&sizeOk);
    options.segmentK = sizeOk ? int(std::nearbyint(segment)) : 0;
    options.ownFolder = Check2->isChecked();
    options.deleteSource = Check3->isChecked();
    options.status = [this](const QString &t) { showStatus(t); };
    // The first file that could not be split whole is named in the closing text, and so is the first whose
    // segments may not be on disk, the first kept against 完成后删除原文件, and what a failed split left.
    int failed = 0;
    QString firstFailure;
    QStringList leftovers;
    options.failed = [&](const QString &file, const QString &why) {
        if (failed++ == 0)
            firstFailure = file + QStringLiteral(": ") + why;
    };
    int unsure = 0;
    QString firstUnsure;
    QString unsureWhy;
    options.unsure = [&](const QString &file, const QString &why) {
        if (unsure++ == 0) {
            firstUnsure = file;
            unsureWhy = why;
        }
    };
    int kept = 0;
    QString firstKept;
    options.sourceKept = [&](const QString &file, const QString &why) {
        if (kept++ == 0)
            firstKept = file + QStringLiteral(": ") + why;
    };
    options.leftovers = [&](const QStringList &left) { leftovers += left; };
    // A user's file that stands only under a hidden name is named, each one, with where it is now.
    QStringList displaced;
    options.displaced = [&](const QStringList &lines) { displaced += lines; };
    QStringList restored;
    options.restored = [&](const QStringList &files) { restored += files; };

    const QFileInfo info(target);
    bool sawNonText = false;
    if (info.isFile()) {
        if (!sizeOk) {
            showStatus(QStringLiteral("分解文件  ...... ") + target);
            return;
        }
        sawNonText = batch::splitTextFile(target, options).outcome == batch::SplitOutcome::NotText;
    } else {
        QString folder = target;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (!QFileInfo(folder).isDir()) {
            showStatus(QStringLiteral("指定目录不存在！"));
            return;
        }
        bool limitOk = false;
        const double limit = Text8->text().trimmed().toDouble(&limitOk);
        if (!limitOk)
            return;
        // A segment size that is no number splits nothing: the run ends where it stands, as it does for one
        // file, and does not report a completion.
        if (!sizeOk) {
            showStatus(QStringLiteral("分解文件  ...... ") + folder);
            return;
        }
        batch::splitFolder(folder, int(std::nearbyint(limit)), Check1->isChecked(), options);
    }
    QStringList notes;
    if (!displaced.isEmpty())
        notes << displaced.join(QStringLiteral("；")) + QStringLiteral("。");
    if (!restored.isEmpty())
        notes << QStringLiteral("已放回上次分解中断时留下的原有文件 %1 个：<").arg(restored.size()) +
                     restored.join(QStringLiteral(">、<")) + QStringLiteral(">。");
    if (unsure > 0) {
        const QString what = unsure == 1 ? QStringLiteral("<") + firstUnsure + QStringLiteral(">的分段")
                                         : QStringLiteral("%1 个文件的分段").arg(unsure);
        notes << writeOutcome::unknown(unsure, unsureWhy)
                         .told(QString(), QString(), what, QStringLiteral("写入磁盘"), QString(),
                               QStringLiteral("目录")) +
                     QStringLiteral("原文件保留。");
    }
    if (kept > 0)
        notes << QStringLiteral("%1 个原文件没能删除：").arg(kept) + firstKept + QStringLiteral("。");
    if (!leftovers.isEmpty())
        notes << QStringLiteral("清理未完成 %1 项：").arg(leftovers.size()) + leftovers.first() + QStringLiteral("。");
    if (failed > 0) {
        showDone(QStringLiteral("分解出错 %1 个文件，原文件保留：").arg(failed) + firstFailure +
                 (notes.isEmpty() ? QString() : QStringLiteral("；") + notes.join(QString())));
        return;
    }
    // A file left alone as no text keeps its note in view. A split that may not be on disk is not called done.
    showDone((unsure > 0 ? QString() : QStringLiteral("分解文件完成！")) + notes.join(QString()) +
             (sawNonText ? QStringLiteral("注：只处理文本文件") : QString()));
}

void Form批量分解文件::Command2_Click()
{
    const QString typed = Text1->text().trimmed();
    const QString start = QFileInfo(typed).isDir() ? typed : ModPublic::workPath();
    const QString chosen = Modtree3::browseFolder(this, QStringLiteral("Please Select Source Files Path:"), start);
    if (chosen.isEmpty())
        return;
    Text1->setText(chosen);
    ModPublic::setWorkPath(chosen);
    if (!QFileInfo(chosen).isDir())
        showStatus(QStringLiteral("path not exist."));
}

void Form批量分解文件::Command3_Click()
{
    close();
}
