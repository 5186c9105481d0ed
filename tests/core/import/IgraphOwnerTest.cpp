// The owner of igraph objects: a failed init owns nothing, every successful one is destroyed
// exactly once however the owner is moved.
#include "IgraphSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// A stand-in for an igraph object: init and destroy record what happened to it.
struct Fake {
    int id = 0;
};
int destroyed[8];

igraph_error_t initFake(Fake *f, int id, igraph_error_t result) {
    f->id = id;
    return result;
}
void destroyFake(Fake *f) {
    ++destroyed[f->id];
}

using FakeOwner = cvn::io::ig::Owned<Fake, destroyFake>;

class IgraphOwner : public ::testing::Test {
protected:
    void SetUp() override {
        for (int &d : destroyed)
            d = 0;
    }
};

TEST_F(IgraphOwner, FailedInitIsReportedAndNotDestroyed) {
    {
        FakeOwner o(initFake, 1, IGRAPH_ENOMEM);
        EXPECT_FALSE(o);
        EXPECT_EQ(o.status(), IGRAPH_ENOMEM);
    }
    EXPECT_EQ(destroyed[1], 0);
    {
        const FakeOwner o(initFake, 2, IGRAPH_SUCCESS);
        EXPECT_TRUE(o);
        EXPECT_EQ((*o).id, 2);
    }
    EXPECT_EQ(destroyed[2], 1);
}

TEST_F(IgraphOwner, MovesHandTheObjectOnAndDestroyItOnce) {
    {
        FakeOwner a(initFake, 1, IGRAPH_SUCCESS);
        FakeOwner b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_TRUE(b);
        FakeOwner c(initFake, 2, IGRAPH_SUCCESS);
        c = std::move(b); // c's own object goes now
        EXPECT_EQ(destroyed[2], 1);
        EXPECT_EQ(destroyed[1], 0);
        EXPECT_EQ(c->id, 1);
        FakeOwner empty;
        EXPECT_FALSE(empty);
        empty = std::move(c);
        EXPECT_EQ(destroyed[1], 0);
    }
    EXPECT_EQ(destroyed[1], 1);
    EXPECT_EQ(destroyed[2], 1);
}

} // namespace
