// SPDX-License-Identifier: MIT
// Class identity as the macros give it: names, tokens, the kind test up the chain of bases and the exact
// test that subclasses inherit from the root of their family.
#include <gtest/gtest.h>

#include <memory>

#include "engine/base/class_id.h"

namespace QN50 {
namespace {

class TShape {
public:
    TShape() = default;
    QN_ROOT_CLASS_IDENTITY(TShape, IsExactly, GetClassId);
    virtual ~TShape() = default;
};

class TCircle : public TShape {
public:
    QN_CLASS_IDENTITY(TCircle, TShape);
};

// Identified by its creator, as the window types that scripts create by name are.
class TDot : public TCircle {
public:
    static TShape* Make() { return new TDot(); }
    QN_CLASS_IDENTITY_BY(TDot, TCircle, Make);
};

class TSquare : public TShape {
public:
    QN_CLASS_IDENTITY(TSquare, TShape);
};

TEST(ClassIdentity, EachClassAnswersForItselfAndItsBasesOnly) {
    const std::unique_ptr<TShape> dot(TDot::Make());
    const TCircle circle;
    const TSquare square;
    EXPECT_STREQ(dot->GetClassName(), "TDot");
    EXPECT_STREQ(circle.GetClassName(), "TCircle");
    EXPECT_STREQ(TShape().GetClassName(), "TShape");

    EXPECT_EQ(TDot::GetClassId(), ClassToken(&TDot::Make));
    EXPECT_EQ(TCircle::GetClassId(), ClassToken(&TCircle::GetClassId));
    EXPECT_NE(TCircle::GetClassId(), TSquare::GetClassId());
    EXPECT_NE(TCircle::GetClassId(), TShape::GetClassId());

    struct TCase {
        const TShape* shape;
        TClassId token;
        bool kind;
    };
    for (const TCase& c :
         {TCase{dot.get(), TDot::GetClassId(), true}, TCase{dot.get(), TCircle::GetClassId(), true},
          TCase{dot.get(), TShape::GetClassId(), true}, TCase{dot.get(), TSquare::GetClassId(), false},
          TCase{&circle, TDot::GetClassId(), false}, TCase{&circle, TCircle::GetClassId(), true},
          TCase{&square, TCircle::GetClassId(), false}, TCase{&square, TShape::GetClassId(), true},
          TCase{&square, nullptr, false}}) {
        EXPECT_EQ(c.shape->IsKindOf(c.token), c.kind) << c.shape->GetClassName();
        // The root's exact test forwards to the most-derived IsKindOf.
        EXPECT_EQ(c.shape->IsExactly(c.token), c.kind) << c.shape->GetClassName();
    }
}

}  // namespace
}  // namespace QN50
