// The title tab of both windows: items listed with their titles, new titles proposed from each row's text,
// edited, replaced within, numbered, and applied to the selected rows. Each row is a row of the title list's
// own rows, so a search on another tab leaves the table usable. Unlike most tabs, it renames by itself, not
// through the executor, and removes no rows.
#include "manager/batch/BatchFrame.h"

#include "common/gui/InputBox.h"
#include "manager/batch/RenameTabControls.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include <QApplication>

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

namespace tabui = RenameTabControls;

void BatchFrame::buildTitleTab()
{
    constexpr int tab = 14;
    QHBoxLayout *r = tabui::addRow(SSTab1, tab);
    Text31 =
        tabui::edit(r, "Text31", QStringLiteral("限定") + typeNoun() + QStringLiteral("："), QStringLiteral("txt"));
    r->itemAt(0)->widget()->setObjectName(QStringLiteral("Label35"));
    addTitleSearchOptions(r);
    r->addStretch();
    Command38 = tabui::button(r, "Command38", QStringLiteral("搜索") + itemNoun(), searchTip());

    r = tabui::addRow(SSTab1, tab);
    auto *method = new QLabel(QStringLiteral("提取方式："), SSTab1->widget(tab));
    method->setObjectName(QStringLiteral("Label36"));
    r->addWidget(method);
    TitleTabControls::takeOutOfLayouts(Combo1[1]);
    r->addWidget(Combo1[1]);
    Text34 = tabui::edit(r, "Text34", QStringLiteral("限长:"), QStringLiteral("60"), 50);
    r->itemAt(r->count() - 2)->widget()->setObjectName(QStringLiteral("Label37"));
    Command40 = tabui::button(r, "Command40", QStringLiteral("表中替换标题-〉"),
                              m_library ? QStringLiteral("按右边指定替换表中标题") : QString());
    if (m_library) {
        // The library window's Text32 is also the sample box of other tabs: it moves here.
        TitleTabControls::takeOutOfLayouts(Text32);
        Text32->setText(QStringLiteral("原串"));
        Text32->setMaximumWidth(120);
        r->addWidget(Text32);
    } else {
        Text32 = tabui::edit(r, "Text32", QString(), QStringLiteral("原串"), 120);
    }
    Text33 = tabui::edit(r, "Text33", QString(), QStringLiteral("新串"), 120);
    r->addStretch();

    r = tabui::addRow(SSTab1, tab);
    const char *numberCaptions[] = {"前加顺序", "后加顺序", "移去顺序"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "Command41_" + QByteArray::number(i);
        Command41[static_cast<size_t>(i)] = tabui::button(r, name.constData(), QString::fromUtf8(numberCaptions[i]));
        new TitleTabControls::LeftRelease(Command41[static_cast<size_t>(i)], [this, i] { Command41_MouseUp(i); });
    }
    r->addStretch();
    Command39 = m_library ? tabui::button(r, "Command39", QStringLiteral("实施更改标题"),
                                          QStringLiteral("在书库中更改选定文档标题"))
                          : tabui::button(r, "Command39", QStringLiteral("执行提取标题"));

    connect(Command38, &QPushButton::clicked, this, [this] { Command38_Click(); });
    connect(Combo1[1], &QComboBox::activated, this, [this] { proposeTitles(); });
    connect(Command40, &QPushButton::clicked, this, [this] { Command40_Click(); });
    connect(Command39, &QPushButton::clicked, this, [this] { Command39_Click(); });
}

QString BatchFrame::titleNoun() const
{
    return m_library ? QStringLiteral("标题") : QStringLiteral("文件");
}

void BatchFrame::Command38_Click()
{
    if (busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!takeSource(true)) {
        QApplication::restoreOverrideCursor();
        return;
    }
    int n = 0;
    {
        BusyScope scope(*this);
        clearRows(titleList);
        n = listTitleRows(titleList, Text31->text());
    }
    showTitleRows(titleList);
    // The new rows carry no order numbers.
    TitleTabControls::resetOrderMark(lvws[titleList]);
    QApplication::restoreOverrideCursor();
    // A walk stopped or failed has said so.
    if (n >= 0)
        showStatus(QStringLiteral("共搜索到 ") + QString::number(n) + QStringLiteral(" 个") + titleNoun() +
                   QStringLiteral("。") + leftOutNote());
}

void BatchFrame::proposeTitles()
{
    if (!sourceOpen())
        return;
    proposeTitlesFrom(titleList, Text34);
}

std::optional<QStringList> BatchFrame::titlesOfRows(int list, const std::vector<int> &rows,
                                                    const std::function<QString(const QString &text)> &titleOf)
{
    QStringList titles;
    for (const int row : rows)
        titles << titleOf(row >= 0 ? rowText(list, row) : QString());
    return titles;
}

void BatchFrame::Command40_Click()
{
    replaceInTitles(titleList, Text33);
}

void BatchFrame::Command41_MouseUp(int index)
{
    numberTitles(titleList, index);
}

void BatchFrame::Command39_Click()
{
    if (busy() || !sourceOpen())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTreeWidget *list = lvws[titleList];
    int renamed = 0;
    int total = 0;
    {
        BusyScope scope(*this);
        abortFlag = false;
        clearRunFailure();
        runStarted();
        RunCount count(*this);
        total = list->topLevelItemCount();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (runMustStop())
                break;
            if (abortFlag) {
                noteRunStopped();
                break;
            }
            const QTreeWidgetItem *item = list->topLevelItem(i);
            const int row = rowOf(item);
            const QString title = item->text(0);
            // A title left as listed renames nothing: the item keeps the name it has.
            if (!item->isSelected() || row < 0 || row >= rowCount(titleList) || title.isEmpty() ||
                title == item->text(1))
                continue;
            if (retitleRow(titleList, row, title)) {
                count.rowDone();
                if (!count.settle())
                    break;
            } else if (!runFailure().isEmpty()) {
                break;
            }
            pumpMessages();
        }
        renamed = count.finish();
        // The new names are on disk before they are counted.
        if (!runFlushed())
            renamed = 0;
    }
    QApplication::restoreOverrideCursor();
    // A row in doubt may have been renamed: it is said apart, not counted as left alone.
    showStatus(runResult(QStringLiteral("共改名 ") + QString::number(renamed) + QStringLiteral(" 个") + titleNoun() +
                         QStringLiteral("，") + QString::number(std::max(0, total - renamed - runInDoubt())) +
                         QStringLiteral(" 个未改名。")));
    runEnded();
}

void BatchFrame::proposeTitlesFrom(int listIndex, const QLineEdit *limitBox)
{
    if (busy())
        return;
    const TitleExtractor::Method method = TitleExtractor::methodOf(Combo1[1]->currentText());
    const std::optional<int> limit = TitleExtractor::parseLimit(limitBox->text());
    // A negative limit proposes nothing.
    if (!limit || *limit < 0 || method.kind == TitleExtractor::Method::None)
        return;
    QString marker;
    if (TitleExtractor::needsMarker(method)) {
        marker = InputBox::ask(this, QStringLiteral("请输入限定字符串。"), QStringLiteral("限定字符串"), QString());
        if (marker.isEmpty())
            return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Combo1[1]->setEnabled(false);
    QTreeWidget *list = lvws[static_cast<size_t>(listIndex)];
    std::vector<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const int row = rowOf(list->topLevelItem(i));
        rows.push_back(row >= 0 && row < rowCount(listIndex) ? row : -1);
    }
    // The extractor goes with the function: a read left stuck on a worker keeps what it uses.
    const auto extractor = std::make_shared<TitleExtractor>();
    const std::optional<QStringList> titles =
        titlesOfRows(listIndex, rows, [extractor, method, marker, cut = *limit](const QString &text) {
            return extractor->title(text, method, marker, cut);
        });
    // Rows are what the list held before the read: a list changed meanwhile takes nothing.
    if (titles && titles->size() == list->topLevelItemCount()) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setText(0, titles->at(i));
        TitleTabControls::resetOrderMark(list);
    }
    Combo1[1]->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void BatchFrame::replaceInTitles(int listIndex, const QLineEdit *replacementBox)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TitleTabControls::replaceInTitles(lvws[static_cast<size_t>(listIndex)], Text32->text(), replacementBox->text());
    QApplication::restoreOverrideCursor();
    showStatus(QStringLiteral("替换完成。"));
}

void BatchFrame::numberTitles(int listIndex, int op)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString status = TitleTabControls::numberTitles(lvws[static_cast<size_t>(listIndex)], op);
    QApplication::restoreOverrideCursor();
    if (!status.isEmpty())
        showStatus(status);
}
