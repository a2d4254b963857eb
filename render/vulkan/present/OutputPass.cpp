// The output pass: the frame's last pass, which draws the caller's picture into the screen image.

#include "render/vulkan/present/PresenterImpl.h"

#include "render/EncodeScope.h"
#include "render/RenderTarget.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/present/PresentRules.h"

namespace orv::vulkan::detail {

const std::shared_ptr<orv::Pipeline>& OutputPipelines::forBlock(const PresentBlock& block) const {
    // A picture fitted into a rectangle of its own size lies pixel for pixel in it (bilinear
    // samples would fall on the centres of its pixels), as in a window whose picture is drawn at
    // the size of the area below the menu bar.
    const bool ownSize = block.picture[2] == 0 && block.area[2] == static_cast<float>(block.picture[0]) &&
                         block.area[3] == static_cast<float>(block.picture[1]);
    if (block.area[2] <= 0.0f || ownSize)
        return pixels;
    return block.picture[2] != 0 ? cubic : fitted;
}

void PresenterImpl::addOutputPass(Frame& frame, orv::RenderTarget& screen,
                                  const std::shared_ptr<orv::RenderTarget>& given, orv::PixelSize outputSize) {
    std::shared_ptr<orv::RenderTarget> picture = given;
    if (picture) {
        const Picture* made = pictureOf(*picture);
        if (made == nullptr || made->context != context) {
            reportError(*context, "The picture handed to the window was not made by this Vulkan device, so the window "
                                  "is shown black.  This is a fault in the program.");
            picture.reset();
        }
    }
    const orv::TextureDescription& screenSize = screen.size();
    std::vector<orv::PixelRect> clipped = clipOutputAreas(outputAreas, screenSize.width, screenSize.height);

    PassDescription description;
    description.name = "the output pass";
    PassColorTarget target;
    target.target = &screen;
    target.store = orv::StoreAction::store;
    target.clearColor = {0, 0, 0, 1};
    // Without areas the triangle writes every pixel, so the image is neither loaded nor cleared.
    target.load = clipped.empty() && picture ? orv::LoadAction::dontCare : orv::LoadAction::clear;
    description.colorAttachments.push_back(target);
    if (!picture) {
        frame.addPass(std::move(description), {});
        return;
    }
    description.reads.push_back(picture.get());
    frame.whenDone([picture] {});
    const orv::TextureDescription& size = picture->size();
    std::vector<PresentBlock> blocks = placePicture({size.width, size.height}, outputSize, clipped, scaleUp);
    frame.addPass(std::move(description), [pipeline = outputPipeline, picture, blocks = std::move(blocks),
                                           clipped = std::move(clipped)](orv::EncodeScope& scope) {
        scope.setTexture(picture->readView(), 0);
        for (size_t i = 0; i < blocks.size(); ++i) {
            scope.setPipeline(pipeline.forBlock(blocks[i]));
            if (!clipped.empty())
                scope.setViewport(clipped[i].x, clipped[i].y, clipped[i].width, clipped[i].height);
            scope.setUniforms(&blocks[i], sizeof(PresentBlock));
            scope.drawFullscreenTriangle();
        }
    });
}

} // namespace orv::vulkan::detail
