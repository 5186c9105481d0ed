// renderImage when the picture cannot be read back for want of memory. The test binary
// takes malloc's place (in builds without AddressSanitizer, which has its own) to refuse one
// allocation size: the read-back image's.
#include "GlFixture.h"

#include <atomic>
#include <cstddef>

namespace {
std::atomic<std::size_t> refusedSize{0};
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void *__libc_malloc(std::size_t size);
extern "C" void *malloc(std::size_t size) {
    if (size != 0 && size == refusedSize.load(std::memory_order_relaxed))
        return nullptr;
    return __libc_malloc(size);
}
#endif

namespace cvn::test {
namespace {

class ReadBack : public GlFixture {
protected:
    QSize widgetSize() const override { return QSize(111, 77); }
};

// A picture whose read-back finds no memory is refused with that reason, not with an empty
// one; the next picture, with memory, is drawn as usual.
TEST_F(ReadBack, NoMemoryForThePictureIsSaidSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's malloc cannot be replaced";
#endif
    addNodeAt(30, 30, Size(11, 11, 1), Color(255, 0, 0, 255));
    const QSize size = widgetSize() * 3; // rows of 999 bytes, padded to 1000
    refusedSize = std::size_t(1000) * std::size_t(size.height());
    QString error;
    const QImage refused = widget->renderImage(size, true, &error);
    refusedSize = 0;
    EXPECT_TRUE(refused.isNull());
    EXPECT_TRUE(error.contains("not enough memory to read back a picture of 333 x 231 pixels"))
        << qPrintable(error);
    const QImage drawn = widget->renderImage(size, true, &error);
    ASSERT_EQ(drawn.size(), size) << qPrintable(error);
    EXPECT_EQ(drawn.pixelColor(90, size.height() - 1 - 90), QColor(255, 0, 0));
}

} // namespace
} // namespace cvn::test
