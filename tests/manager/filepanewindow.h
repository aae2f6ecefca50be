// The file pane's three controls in a window, laid out as the main window lays them out, with what the pane said
// kept: status lines apart from boxes.
#pragma once

#include "manager/FileListModel.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSize>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct FilePaneControls
{
    explicit FilePaneControls(QSize size = QSize(760, 360), int treeShare = 36)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *v = new QVBoxLayout(window.get());
        drive = new QComboBox(window.get());
        v->addWidget(drive);
        auto *h = new QHBoxLayout;
        tree = new QTreeWidget(window.get());
        list = new FileListView(window.get());
        h->addWidget(tree, treeShare);
        h->addWidget(list, 100 - treeShare);
        v->addLayout(h, 1);
        pane = std::make_unique<FilePane>(drive, tree, list);
        pane->showmsg = [this](const QString &text, int mode) { (mode == 99 ? boxes : lines) << text; };
    }
    // The file list's names, top to bottom.
    QStringList names() const
    {
        QStringList n;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            n << list->model()->index(i, 0).data().toString();
        return n;
    }

    std::unique_ptr<QWidget> window;
    QComboBox *drive = nullptr;
    QTreeWidget *tree = nullptr;
    FileListView *list = nullptr;
    std::unique_ptr<FilePane> pane;
    QStringList lines;
    QStringList boxes;
};
