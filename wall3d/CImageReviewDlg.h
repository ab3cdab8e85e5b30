#pragma once

#include "PickerModel.h"

#include <QDialog>
#include <QImage>
#include <QStringList>

#include <map>

class QPushButton;
class QScrollBar;

// "图片选择": the guest picks pictures of a folder by touching their thumbnails (7 x 4 cells
// of 64 pixels, a cyan frame around each chosen one) and confirms with "确认" or leaves with
// "退出". The caller sets the folder, runs it and, when it returns Accepted, reads the chosen
// paths. GUI thread.
class CImageReviewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kScrollBarId = 2017;

    explicit CImageReviewDlg(QWidget* parent = nullptr);

    void setFolder(const QString& folder) { m_folder = folder; }
    // Lists the folder; called when the dialog opens.
    void OnInitDialog();
    void loadPictureList(const QString& folder);
    QStringList chosenPaths() const { return m_chosen; }
    const vemo::wall::PickerModel& model() const { return m_model; }
    QScrollBar* scrollBar() const { return m_scrollBar; }

    int exec() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnOK();
    void onScrollAction(int action);
    const QImage& thumbnail(int index);

    vemo::wall::PickerModel m_model;
    QString m_folder;
    QStringList m_chosen;
    QScrollBar* m_scrollBar = nullptr;
    std::map<QString, QImage> m_thumbnails; // each file decoded once per dialog
};
