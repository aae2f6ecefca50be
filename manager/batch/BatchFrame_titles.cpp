// The title tab's steps that read only the list and its boxes: new titles proposed from each row's text,
// replacing within them and their order numbers.
#include "manager/batch/BatchFrame.h"

#include "common/gui/InputBox.h"
#include "manager/batch/TitleExtractor.h"
#include "manager/batch/TitleTabControls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

void BatchFrame::proposeTitlesFrom(int listIndex, const QLineEdit *limitBox,
                                   const std::function<QString(int row)> &textOfRow)
{
    if (busy())
        return;
    const TitleExtractor::Method method = TitleExtractor::methodOf(Combo1[1]->currentText());
    const std::optional<int> limit = TitleExtractor::parseLimit(limitBox->text());
    if (!limit || method.kind == TitleExtractor::Method::None)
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
    TitleExtractor extractor;
    const bool proposed = extractor.propose(
        list->topLevelItemCount(), method, marker, *limit,
        [&](int i) {
            const int row = rowOf(list->topLevelItem(i));
            return row >= 0 && row < rowCount(listIndex) ? textOfRow(row) : QString();
        },
        [&](int i, const QString &title) { list->topLevelItem(i)->setText(0, title); });
    if (proposed)
        TitleTabControls::resetOrderMark(list);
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
