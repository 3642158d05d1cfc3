// Copies of scene objects, as a list copies its designer's entry once per row.
#include <gtest/gtest.h>

#include "platform/engine/Clone.h"
#include "platform/engine/Curve.h"

namespace bl::test {
namespace {

// A plain struct holding a reference, so the copy has to look inside list elements to redirect it.
struct Hit {
  float damage = 0;
  Ref<SceneObject> where;
  void Visit(FieldVisitor& v) {
    v("damage", damage);
    v("where", where);
  }
};

class Badge : public Component {
  BL_COMPONENT(Badge, Component)
 public:
  std::string code;
  // Declared as secret, which must affect how the value is shown but not how it is cloned.
  void Visit(FieldVisitor& v) override { v.Secret("code", code); }
};

// Has one field for each case the copy must handle: plain values, a curve, references into and out
// of the copied tree, and lists of both.
class Entry : public Component {
  BL_COMPONENT(Entry, Component)
 public:
  int32_t count = 0;
  std::string name;
  glm::vec3 offset{0};
  Curve fade;
  Ref<SceneObject> label;   // a child: the copy's own
  Ref<SceneObject> outside; // elsewhere: the same object
  Ref<Badge> badge;         // a component of a child
  std::vector<Ref<SceneObject>> parts;
  std::vector<Hit> hits;
  // Left out of Visit on purpose of the check: a 7 here on the copy can come only from its own
  // Awake running after count was filled in.
  int awakened = 0;

  void Visit(FieldVisitor& v) override {
    v("count", count);
    v("name", name);
    v("offset", offset);
    v("fade", fade);
    v("label", label);
    v("outside", outside);
    v("badge", badge);
    v("parts", parts);
    v("hits", hits);
  }

 protected:
  // Fields are in place before the copy wakes.
  void Awake() override { awakened = count; }
};

// A reference to something inside the copied tree must lead to its counterpart in the copy, while
// one to something outside keeps pointing at the same object.
TEST(CloneObject, CopiesFieldsChildrenAndPointsInnerReferencesAtTheCopy) {
  World world;
  SceneObject& list = world.CreateObject("List");
  SceneObject& elsewhere = world.CreateObject("Elsewhere");
  SceneObject& row = world.CreateObject("Row", &list);
  row.SetTag("entry");
  row.transform().SetLocalPosition({1, 2, 3});
  SceneObject& label = world.CreateObject("Label", &row);
  SceneObject& hidden = world.CreateObject("Hidden", &row);
  // Inactive children must be copied too, and stay inactive.
  hidden.SetActive(false);
  Badge& badge = label.AddComponent<Badge>();
  badge.code = "s3cret";
  Entry& e = row.AddComponent<Entry>();
  e.count = 7;
  e.name = "Den";
  e.offset = {0, -80, 0};
  e.fade = Curve::Linear(0, 1, 1, 0);
  e.label = Ref<SceneObject>(label);
  e.outside = Ref<SceneObject>(elsewhere);
  e.badge = Ref<Badge>(badge);
  // One inner and one outer reference in the same list, so each element has to be decided
  // separately.
  e.parts = {Ref<SceneObject>(hidden), Ref<SceneObject>(elsewhere)};
  e.hits = {Hit{2.5f, Ref<SceneObject>(label)}};

  SceneObject& copy = CloneObject(row, &list);
  EXPECT_EQ(copy.name(), "Row");
  EXPECT_EQ(copy.parent(), &list);
  EXPECT_EQ(copy.tag(), "entry");
  EXPECT_EQ(copy.transform().localPosition(), glm::vec3(1, 2, 3));
  // Asserted before the children are fetched by index; they are expected in the original's order,
  // Label and then Hidden.
  ASSERT_EQ(copy.transform().childCount(), 2u);
  SceneObject& copiedLabel = copy.transform().GetChild(0)->gameObject();
  SceneObject& copiedHidden = copy.transform().GetChild(1)->gameObject();
  EXPECT_FALSE(copiedHidden.activeSelf());

  const Entry* c = copy.GetComponent<Entry>();
  ASSERT_TRUE(c);
  EXPECT_NE(c, &e);
  EXPECT_EQ(c->count, 7);
  EXPECT_EQ(c->awakened, 7);
  EXPECT_EQ(c->name, "Den");
  EXPECT_EQ(c->offset, glm::vec3(0, -80, 0));
  // The line falls from 1 to 0 over one unit, so a quarter of the way along it reads 0.75.
  EXPECT_FLOAT_EQ(c->fade.Evaluate(0.25f), 0.75f);
  EXPECT_EQ(c->label.get(), &copiedLabel);
  EXPECT_EQ(c->outside.get(), &elsewhere);
  // The reference names a component, so it must move to the Badge on the copied label, not just to
  // the right object.
  EXPECT_EQ(c->badge.get(), copiedLabel.GetComponent<Badge>());
  EXPECT_EQ(c->badge->code, "s3cret");  // a secret is copied, not its mask
  ASSERT_EQ(c->parts.size(), 2u);
  EXPECT_EQ(c->parts[0].get(), &copiedHidden);
  EXPECT_EQ(c->parts[1].get(), &elsewhere);
  ASSERT_EQ(c->hits.size(), 1u);
  EXPECT_EQ(c->hits[0].damage, 2.5f);
  EXPECT_EQ(c->hits[0].where.get(), &copiedLabel);
  // The original is untouched.
  EXPECT_EQ(e.label.get(), &label);
  // The original row and its copy; the clone was added beside the row, not in place of it.
  EXPECT_EQ(list.transform().childCount(), 2u);
}

}  // namespace
}  // namespace bl::test
