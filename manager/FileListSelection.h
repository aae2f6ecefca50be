#pragma once
// The file pane's selection (both list views share it). While the list's model still carries a selection over a
// change of its order in steps (see FileListModel::finishCarry), every change asked of it waits for that to end
// first, so that a click or a command acts on the whole selection as it was.
#include <QItemSelectionModel>
#include <QPointer>

class FileListModel;

class FileListSelection : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit FileListSelection(FileListModel *model, QObject *parent = nullptr);

    void select(const QModelIndex &index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;
    void reset() override;
    void clearCurrentIndex() override;

private:
    void carried();

    QPointer<FileListModel> m_rows;
};
