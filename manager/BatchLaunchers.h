#pragma once
// The main window's commands that open the batch windows: 批量修改书库内容 (the library batch editor on the
// open library and the tree's selected node), 批量处理文件 (the file batch processor on the folder tree's
// selected folder) and 编辑替换串组 (the replacement-list editor over the window's replacement list).
//
// The two batch windows are modeless and made once: choosing a command again hands the window its
// properties again.
#include <QObject>
#include <QPointer>

class FormZelvaneManager;
class Form批量修改书库;
class Form批量处理文件;

class BatchLaunchers : public QObject
{
    Q_OBJECT

public:
    static BatchLaunchers *of(FormZelvaneManager *w);
    static void install(FormZelvaneManager *w) { of(w); }

    void openLibraryEditor();
    void openFileProcessor();
    void editReplaceList();

    Form批量修改书库 *libraryEditor() const;
    Form批量处理文件 *fileProcessor() const;

private:
    explicit BatchLaunchers(FormZelvaneManager *w);
    // After the library editor has changed the library: the open category's nodes and list show it.
    void refreshOpenCategory();

    FormZelvaneManager *m_w;
    QPointer<Form批量修改书库> m_editor;
    QPointer<Form批量处理文件> m_processor;
};
