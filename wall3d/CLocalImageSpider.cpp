/*
 * Lists the picture files of one folder as image items and holds a reference to each, dropped on
 * the next scan and on destruction.
 */
#include "CLocalImageSpider.h"

#include "CLocalImageItem.h"
#include "Paths.h"
#include "WallLayout.h"

namespace vemo::spider {

CLocalImageSpider::CLocalImageSpider(QString folder) : m_folder(std::move(folder))
{
    // The size check keeps the root "/" whole while "/a//" becomes "/a".
    while (m_folder.size() > 1 && m_folder.endsWith(QLatin1Char('/')))
        m_folder.chop(1);
}

CLocalImageSpider::~CLocalImageSpider()
{
    for (wall::IImageItem* item : m_items)
        item->drop();
}

void CLocalImageSpider::scanFolder()
{
    for (wall::IImageItem* item : m_items)
        item->drop();
    m_items.clear();
    for (const QString& name : platform::listFolder(m_folder, platform::ListWhat::Files))
        if (wall::isImageFile(name))
            m_items.push_back(new wall::CLocalImageItem(name, m_folder));
    m_done = true;
}

} // namespace vemo::spider
