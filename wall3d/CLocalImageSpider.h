#pragma once

#include "IImageSpider.h"

#include <QString>

namespace vemo::spider {

// The picture files of one folder (not its sub-folders), listed by absolute path in name
// order; the working directory is never changed.
class CLocalImageSpider : public IImageSpider {
public:
    explicit CLocalImageSpider(QString folder);
    ~CLocalImageSpider() override;

    void scanFolder() override;
    bool isDone() override { return m_done; }
    std::vector<wall::IImageItem*> getItems() override { return m_items; }
    const QString& folder() const { return m_folder; }

private:
    std::vector<wall::IImageItem*> m_items;
    QString m_folder;
    bool m_done = false;
};

} // namespace vemo::spider
