/*
 * Tests UnknownObject: that QueryInterface answers from the table filled by Answer and gives one
 * IUnknown identity whichever interface is asked, that refused queries clear the out-pointer and
 * keep no reference, and how each lifetime ends. A counted object built with the default count is
 * deleted by its last Release. One built with a count of zero only has LastReleased called, and a
 * fixed object never counts down.
 */
#include <gtest/gtest.h>

#include "win/unknown_object.h"

namespace {

// The four ids only need to differ from each other and from IID_IUnknown; kUnansweredIid is never
// passed to Answer.
constexpr IID kFirstIid{0x6E0C1A01, 0x0001, 0x0001, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr IID kSecondIid{0x6E0C1A01, 0x0002, 0x0002, {2, 2, 2, 2, 2, 2, 2, 2}};
constexpr IID kSecondAliasIid{0x6E0C1A01, 0x0003, 0x0003, {3, 3, 3, 3, 3, 3, 3, 3}};
constexpr IID kUnansweredIid{0x6E0C1A01, 0x0004, 0x0004, {4, 4, 4, 4, 4, 4, 4, 4}};

struct IFirst : IUnknown {
  virtual int First() = 0;

 protected:
  // The protected destructor keeps objects from being deleted through an interface pointer.
  ~IFirst() = default;
};
struct ISecond : IUnknown {
  virtual int Second() = 0;

 protected:
  ~ISecond() = default;
};

// Two interfaces, each with its own IUnknown, the second also answered under an older id.
class Pair final : public kq::UnknownObject<kq::Lifetime::kCounted, IFirst, ISecond> {
 public:
  explicit Pair(bool* gone) : gone_(gone) {
    Answer(kFirstIid, static_cast<IFirst*>(this));
    Answer(kSecondIid, static_cast<ISecond*>(this));
    // Two ids are answered with the same ISecond pointer.
    Answer(kSecondAliasIid, static_cast<ISecond*>(this));
  }
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  // Private, so only the last Release can delete the object; it raises the flag the tests watch.
  ~Pair() override { *gone_ = true; }
  bool* gone_;
};

TEST(UnknownObject, AnswersItsTableWithOneIdentity) {
  bool gone = false;
  auto* pair = new Pair(&gone);
  IUnknown* first = static_cast<IFirst*>(pair);
  IUnknown* second = static_cast<ISecond*>(pair);
  ASSERT_NE(first, second) << "the fixture must have two IUnknown sub-objects";

  struct Case {
    const char* name;
    IID iid;
    IUnknown* expected;
  };
  const Case cases[] = {
      {"IUnknown", IID_IUnknown, first},
      {"first", kFirstIid, first},
      {"second", kSecondIid, second},
      {"second's older id", kSecondAliasIid, second},
  };
  // The creation reference counts as one, and each of the eight successful queries adds one,
  // giving 9 before the extra AddRef returns 10.
  ULONG references = 1;
  for (IUnknown* asked : {first, second}) {
    for (const Case& c : cases) {
      void* answer = nullptr;
      EXPECT_EQ(asked->QueryInterface(c.iid, &answer), S_OK) << c.name;
      EXPECT_EQ(answer, c.expected) << c.name << (asked == first ? " through the first" : " through the second");
      ++references;
    }
  }
  EXPECT_EQ(static_cast<ISecond*>(pair)->Second(), 2);
  // Every answer holds a reference, whichever interface it was asked through.
  EXPECT_EQ(first->AddRef(), references + 1);
  EXPECT_EQ(second->Release(), references);
  while (references > 1) first->Release(), --references;
  EXPECT_FALSE(gone);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_TRUE(gone) << "the last reference deletes the object";
}

TEST(UnknownObject, RefusesWhatItDoesNotAnswerWithoutTakingAReference) {
  bool gone = false;
  auto* pair = new Pair(&gone);
  // Pre-set to a non-null value to check that a refusal clears it.
  void* answer = &gone;
  EXPECT_EQ(pair->QueryInterface(kUnansweredIid, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr) << "a refused query clears the out-pointer";
  EXPECT_EQ(pair->QueryInterface(kFirstIid, nullptr), E_POINTER);
  EXPECT_EQ(pair->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(static_cast<IFirst*>(pair)->Release(), 0u) << "no refused query kept a reference";
  EXPECT_TRUE(gone);
}

// An object whose owner keeps it: references only count from zero, and the owner deletes it.
class Owned final : public kq::UnknownObject<kq::Lifetime::kCounted, IFirst> {
 public:
  // Passing 0 makes the count start at zero rather than with a creation reference.
  Owned() : UnknownObject(0) { Answer(kFirstIid, this); }
  int First() override { return 1; }
  int lastReleased = 0;

 private:
  // Counts how often the references ran out, in place of deleting the object.
  void LastReleased() override { ++lastReleased; }
};

class Fixed final : public kq::UnknownObject<kq::Lifetime::kFixed, IFirst> {
 public:
  Fixed() { Answer(kFirstIid, this); }
  int First() override { return 1; }
};

TEST(UnknownObject, OwnedAndFixedObjectsOutliveTheirReferences) {
  // Owned can live on the stack only because reaching zero calls LastReleased instead of deleting.
  Owned owned;
  EXPECT_EQ(owned.AddRef(), 1u);
  EXPECT_EQ(owned.AddRef(), 2u);
  EXPECT_EQ(owned.Release(), 1u);
  EXPECT_EQ(owned.lastReleased, 0);
  EXPECT_EQ(owned.Release(), 0u);
  EXPECT_EQ(owned.lastReleased, 1) << "the end of the references is told, and the object stays";

  Fixed fixed;
  void* answer = nullptr;
  ASSERT_EQ(fixed.QueryInterface(IID_IUnknown, &answer), S_OK);
  EXPECT_EQ(answer, static_cast<IUnknown*>(&fixed));
  for (int i = 0; i < 3; ++i) {
    // AddRef reports 2 and Release 1 on every pass, after the query too, so the returned counts
    // never accumulate.
    EXPECT_EQ(fixed.AddRef(), 2u);
    EXPECT_EQ(fixed.Release(), 1u);
  }
  EXPECT_EQ(fixed.Release(), 1u) << "a fixed object never counts down to its end";
}

}  // namespace
