// The title tab of the library batch editor: documents listed with their titles, new titles proposed from
// each document's text, edited, numbered, and applied to the selected rows. Each row is a row of list 13's
// own rows, so a search on another tab leaves the table usable.
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include "store/ctreebook.h"
#include "ui/ModPublic_passwords.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

namespace ui = RenameTabControls;

namespace {
constexpr int kList = 13;
} // namespace

void Form批量修改书库::buildTitleTab()
{
    constexpr int tab = 14;
    QHBoxLayout *r = ui::addRow(SSTab1, tab);
    Text31 = ui::edit(r, "Text31", QStringLiteral("限定类型："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label35"));
    Check10 = ui::check(r, "Check10", QStringLiteral("包括子书类"), false);
    r->addStretch();
    Command38 = ui::button(r, "Command38", QStringLiteral("搜索文档"), QStringLiteral("按限定类型搜索文档"));

    r = ui::addRow(SSTab1, tab);
    auto *method = new QLabel(QStringLiteral("提取方式："), SSTab1->widget(tab));
    method->setObjectName(QStringLiteral("Label36"));
    r->addWidget(method);
    TitleTabControls::takeOutOfLayouts(Combo1[1]);
    r->addWidget(Combo1[1]);
    Text34 = ui::edit(r, "Text34", QStringLiteral("限长:"), QStringLiteral("60"), 50);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label37"));
    Command40 = ui::button(r, "Command40", QStringLiteral("表中替换标题-〉"), QStringLiteral("按右边指定替换表中标题"));
    TitleTabControls::takeOutOfLayouts(Text32);
    Text32->setText(QStringLiteral("原串"));
    Text32->setMaximumWidth(120);
    r->addWidget(Text32);
    Text33 = ui::edit(r, "Text33", QString(), QStringLiteral("新串"), 120);
    r->addStretch();

    r = ui::addRow(SSTab1, tab);
    const char *numberCaptions[] = {"前加顺序", "后加顺序", "移去顺序"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "Command41_" + QByteArray::number(i);
        Command41[static_cast<size_t>(i)] = ui::button(r, name.constData(), QString::fromUtf8(numberCaptions[i]));
        new TitleTabControls::LeftRelease(Command41[static_cast<size_t>(i)], [this, i] { Command41_MouseUp(i); });
    }
    r->addStretch();
    Command39 = ui::button(r, "Command39", QStringLiteral("实施更改标题"), QStringLiteral("在书库中更改选定文档标题"));

    connect(Command38, &QPushButton::clicked, this, [this] { Command38_Click(); });
    connect(Combo1[1], &QComboBox::activated, this, [this] { proposeTitles(); });
    connect(Command40, &QPushButton::clicked, this, [this] { Command40_Click(); });
    connect(Command39, &QPushButton::clicked, this, [this] { Command39_Click(); });
}

void Form批量修改书库::Command38_Click()
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int32_t source = quietSourceLxid();
    if (!source) {
        QApplication::restoreOverrideCursor();
        return;
    }
    QTreeWidget *list = lvws[kList];
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(kList);
        n = collectDocuments(kList, source, Text31->text(), Check10->isChecked());
        for (BatchRow &row : m_rows[kList])
            row.newTitle = row.title;
        setupListColumns(kList, 2);
    }
    fillRowList(kList, 2);
    list->headerItem()->setText(0, QStringLiteral("新标题"));
    list->headerItem()->setText(1, QStringLiteral("原标题"));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        list->topLevelItem(i)->setText(2, QString());
        list->topLevelItem(i)->setText(3, QString());
    }
    // The new rows carry no order numbers.
    TitleTabControls::resetOrderMark(list);
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个标题。") +
               ModPublic::leftOutNote(m_closedLeftOut));
}

void Form批量修改书库::proposeTitles()
{
    if (!m_cbook)
        return;
    proposeTitlesFrom(kList, Text34,
                      [this](int row) { return m_cbook->getTextNR(m_rows[kList][static_cast<size_t>(row)].id); });
}

void Form批量修改书库::Command40_Click()
{
    replaceInTitles(kList, Text33);
}

void Form批量修改书库::Command41_MouseUp(int index)
{
    numberTitles(kList, index);
}

void Form批量修改书库::Command39_Click()
{
    if (busy() || !m_cbook)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[kList];
    int renamed = 0;
    int total = 0;
    {
        BusyScope scope(*this);
        clearRunFailure();
        runStarted();
        total = list->topLevelItemCount();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            const QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            const QString title = item->text(0);
            if (!item->isSelected() || row < 0 || row >= rowCount(kList) || title.isEmpty() || title == item->text(1))
                continue;
            const int32_t id = m_rows[kList][static_cast<size_t>(row)].id;
            // A document deleted since the search is not renamed, whatever the store answers for it.
            if (m_cbook->pidByID(id) <= 0)
                continue;
            m_cbook->clearLastError();
            if (m_cbook->changeBT(id, title)) {
                ++renamed;
            } else if (!m_cbook->lastError().isEmpty()) {
                runFailed(m_cbook->lastError());
                break;
            }
            pumpMessages();
        }
    }
    QApplication::restoreOverrideCursor();
    showStatus(runResult(QStringLiteral("共改名 ") + QString::number(renamed) + QStringLiteral(" 个标题，") +
                         QString::number(total - renamed) + QStringLiteral(" 个未改名。")));
    if (renamed > 0)
        libraryEdited();
}
