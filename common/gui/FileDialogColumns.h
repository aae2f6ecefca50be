#pragma once
// The detail columns of the programs' file and folder dialogs in Chinese and wide enough for what they hold: sizes
// and dates as a Chinese desktop writes them, types by their Chinese descriptions, each column as wide as its
// longest text of the folder shown. Qt writes sizes and dates in the system's locale (English on a machine set to
// C) and sets the widths for short English texts.
#include <QIdentityProxyModel>

class QFileDialog;

class FileDialogColumns : public QIdentityProxyModel
{
    Q_OBJECT
public:
    explicit FileDialogColumns(QObject *parent = nullptr);

    // Puts the columns on a dialog not yet shown, keeps it Qt's widget dialog and makes it read-only: it names a
    // file and acts on none (no 重命名, 删除 or 新建文件夹 of its own).
    static void apply(QFileDialog &dialog);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
