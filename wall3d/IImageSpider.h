#pragma once

#include "IImageItem.h"

#include <IReferenceCounted.h>

#include <vector>

namespace vemo::spider {

// A source of pictures. The items stay owned by the source.
class IImageSpider : public irr::IReferenceCounted {
public:
    ~IImageSpider() override = default;
    virtual void scanFolder() = 0;
    virtual bool isDone() = 0;
    virtual std::vector<wall::IImageItem*> getItems() = 0;
};

} // namespace vemo::spider
