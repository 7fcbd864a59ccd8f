// The virtual node tree and the node-set builder.

#include "maintree/nodetree.h"

#include <deque>
#include <memory>
#include <stdexcept>

#include "fixture.h"
#include "maintree/nodeset.h"

namespace maintree_manager {
namespace {

using ::testing::ElementsAre;

// Section 1: parent 10 { list 20 { child 21, list 30 { child 31 } } },
// child-list 40, child 50.
class NodeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualnodeSetBuilder b(1, false);
    b.NewNodeset()
        ->AddSibling(10, eParent, -1)
        ->NewNodeset()
        ->AddSibling(20, eList, -1)
        ->NewNodeset()
        ->AddSibling(21, eChild, -1)
        ->AddSibling(30, eList, -1)
        ->NewNodeset()
        ->AddSibling(31, eChild, -1)
        ->EndSiblings()
        ->EndSiblings()
        ->EndSiblings()
        ->AddSibling(40, eChildList, -1)
        ->AddSibling(50, eChild, -1)
        ->EndSiblings();
    auto [root, sets] = b.build();
    EXPECT_EQ(root, 1u);
    tree_.Set(1);
    for (const auto& set : sets) tree_.InsertNode(set->m_ParentCode, set.get());
    tree_.Set(1);
  }
  BNodeTree tree_;
};

TEST_F(NodeTreeTest, KeysSelectHeadersAndFindNodes) {
  NodeHeader* root = tree_.GetRoot(1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_Count, 3);
  EXPECT_TRUE(root->HasList());

  // A code without a node keeps the keys as they are.
  tree_.PushKey(999, 5);
  EXPECT_TRUE(tree_.GetAccumulationKeys().empty());

  tree_.PushKey(20, 1);
  NodeHeader* h1 = tree_.GetCurrentHeader();
  EXPECT_EQ(h1->m_Key, 1);
  EXPECT_NE(h1->FindNode(21), nullptr);
  tree_.PushKey(30, 2);
  EXPECT_EQ(tree_.GetCurrentHeader()->m_Key, 2);
  BNode* deep = tree_.FindNode(31, {1, 2});
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->m_pHeader, tree_.GetCurrentHeader());
  EXPECT_EQ(tree_.GetNode(31), deep);
  tree_.PopKey();
  EXPECT_EQ(tree_.GetCurrentHeader(), h1);
  tree_.PopKey();
  EXPECT_EQ(tree_.GetCurrentHeader()->m_pOwner->m_pNode->m_ParamCode, 10u);

  // The same key again reuses its header.
  tree_.Set(1);
  tree_.PushKey(20, 1);
  EXPECT_EQ(tree_.GetCurrentHeader(), h1);
  EXPECT_THAT(tree_.FindNode(20, {})->getKeys(), ElementsAre(1));

  // On a root header PopKey drops the key and keeps the root.
  tree_.Release();
  tree_.Set(1);
  tree_.GetAccumulationKeys().push_back(9);
  tree_.PopKey();
  EXPECT_EQ(tree_.GetCurrentHeader(), root);
  EXPECT_TRUE(tree_.GetAccumulationKeys().empty());
}

TEST_F(NodeTreeTest, ChildListKeysHoldOneInstanceEach) {
  tree_.PushKey(40, 5);
  NodeHeader* h5 = tree_.GetCurrentHeader();
  EXPECT_TRUE(h5->m_ChildList);
  EXPECT_FALSE(h5->m_pHead->m_OwnsNode);
  EXPECT_EQ(tree_.GetNode(40), h5->m_pHead);
  // A node hanging in a root header answers with that header.
  EXPECT_EQ(tree_.GetHeader(40), tree_.GetRoot(1));
  tree_.PopKey();
  tree_.PushKey(40, 6);
  EXPECT_EQ(tree_.GetNode(40), tree_.GetCurrentHeader()->m_pHead);
  EXPECT_NE(tree_.GetCurrentHeader(), h5);
  EXPECT_THAT(tree_.GetRoot(1)->FindNode(40)->getKeys(), ElementsAre(5, 6));
}

TEST_F(NodeTreeTest, HeadersAndCounts) {
  EXPECT_EQ(tree_.GetHeader(50), tree_.GetRoot(1));
  EXPECT_THROW(tree_.GetHeader(777), std::out_of_range);
  EXPECT_FALSE(tree_.Count(50, 0));
  EXPECT_EQ(tree_.GetRoot(1)->Count(eChild), 1);
  EXPECT_THAT(tree_.GetRootParams(), ElementsAre(1));
  tree_.Release();
  EXPECT_EQ(tree_.GetCurrentHeader(), nullptr);
  EXPECT_EQ(tree_.GetCurrentRootCode(), 0);
}

TEST(NodeTreeBuildTest, DuplicatesAreDroppedAndFreed) {
  BNodeTree tree;
  VirtualNode outside(1, eChild, 3);
  tree.AppendNode(&outside);  // no header yet: not taken
  VirtualNodeSet set(7, {new VirtualNode(5, eChild, 3), new VirtualNode(5, eList, 4)});
  tree.Set(7);
  tree.InsertNode(7, &set);
  EXPECT_EQ(tree.GetRoot(7)->m_Count, 1);
  EXPECT_EQ(tree.GetRoot(7)->m_pHead->m_pNode->m_Type, eChild);
}

// A key pushed into a child list inside a list's template is copied with
// the template into every key of the list; the copy's own template is
// replaced by the first key pushed into it and must be freed then
// (LeakSanitizer reports it otherwise).
TEST(NodeTreeBuildTest, ClonedChildListTemplateIsFreedWhenReplaced) {
  BNodeTree tree;
  VirtualNodeSet top(1, {new VirtualNode(60, eList, 3)});
  VirtualNodeSet inList(60, {new VirtualNode(61, eChildList, 4)});
  tree.Set(1);
  tree.InsertNode(1, &top);
  tree.InsertNode(60, &inList);  // the current header is now list 60's template
  tree.PushKey(61, 7);
  tree.PopKey();
  tree.Set(1);
  tree.PushKey(60, 1);  // a clone of the template, child list 61 and its template with it
  BNode* copied = tree.GetCurrentHeader()->FindNode(61);
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->m_pTemplateHeader, nullptr);
  EXPECT_TRUE(copied->m_ChildHeaders.empty());
  tree.PushKey(61, 8);
  EXPECT_EQ(copied->m_pTemplateHeader, tree.GetCurrentHeader());
  EXPECT_THAT(copied->getKeys(), ElementsAre(8));
  EXPECT_EQ(tree.FindNode(61, {1}), copied);
}

TEST(NodesetBuilderTest, ColumnsParentsAndOrder) {
  VirtualnodeSetBuilder b(1000, false);
  b.NewNodeset()->AddSibling(100, eParent, -1)->NewNodeset()->AddSibling(110, eChild, 9);
  b.EndSiblings()->AddSibling(101, eChild, -1)->EndSiblings();
  auto [root, sets] = b.build();
  EXPECT_EQ(root, 1000u);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->m_ParentCode, 1000u);
  ASSERT_EQ(sets[0]->m_Nodes.size(), 2u);
  EXPECT_EQ(sets[0]->m_Nodes[0]->m_Column, 3);
  EXPECT_EQ(sets[0]->m_Nodes[1]->m_Column, 4);
  EXPECT_EQ(sets[1]->m_ParentCode, 100u);
  EXPECT_EQ(sets[1]->m_Nodes[0]->m_Column, 9);
  for (const auto& s : sets)
    for (VirtualNode* n : s->m_Nodes) delete n;
}

TEST(NodesetBuilderTest, ColumnsFromTheAnalyzer) {
  CDaAnalyzer analyzer;
  CDaAnalyzer* pAnalyzer = &analyzer;
  CDaParam p;
  p.SetParamCode(100);
  p.SetRCol(12);
  analyzer.AddParam(p, true);
  VirtualnodeSetBuilder b(1, false);
  b.SetAnalyzer(&pAnalyzer)->NewNodeset()->AddSibling(100, eChild, -1);
  b.AddSibling(101, eChild, -1)->EndSiblings();
  auto [root, sets] = b.build();
  EXPECT_EQ(sets[0]->m_Nodes[0]->m_Column, 12);
  EXPECT_EQ(sets[0]->m_Nodes[1]->m_Column, 3);  // unknown to the analyzer
  for (VirtualNode* n : sets[0]->m_Nodes) delete n;
}

TEST(NodesetBuilderTest, PerNodeSettersAndColumnNameRange) {
  auto f = [](const std::deque<int>&, CString& name) { name += "!"; };
  VirtualnodeSetBuilder b(1, false);
  b.NewNodeset()->SetForceInsert(4)->SetForceEnable()->SetColumnNameBegin(f);
  EXPECT_TRUE(b.IsForceInsert());
  b.AddSibling(1, eChild, -1)->AddSibling(2, eChild, -1)->AddSibling(3, eChild, -1);
  b.SetColumnNameEnd()->AddSibling(4, eChild, -1)->SetForceEnable()->SetForceInsert(8);
  b.SetParamName([](int, CString&) {})->InsertAlone()->DontUseKeyToSeq()->SetForceSeq(2);
  b.SetOnlyDebugParam()->EndSiblings();
  auto [root, sets] = b.build();
  const auto& n = sets[0]->m_Nodes;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(static_cast<bool>(n[i]->m_ColumnNameFunction));
    EXPECT_FALSE(n[i]->m_ForceEnable);
    EXPECT_EQ(n[i]->m_ForceInsertKey, 2147483647);
  }
  EXPECT_FALSE(static_cast<bool>(n[3]->m_ColumnNameFunction));
  EXPECT_TRUE(n[3]->m_ForceEnable && n[3]->m_InsertAlone && n[3]->m_OnlyDebug);
  EXPECT_EQ(n[3]->m_ForceInsertKey, 8);
  EXPECT_EQ(n[3]->m_UseKeyToSeq, 0);
  EXPECT_EQ(n[3]->m_ForceSeq, 2);
  EXPECT_TRUE(static_cast<bool>(n[3]->m_ParamNameFunction));
  // Built once: releasing afterwards frees nothing twice.
  b.release();
  for (VirtualNode* node : n) delete node;
}

TEST(NodesetBuilderTest, ReleaseFreesUnbuiltNodes) {
  VirtualnodeSetBuilder b(1, false);
  b.NewNodeset()->AddSibling(1, eChild, -1)->EndSiblings();
  b.NewNodeset()->AddSibling(2, eChild, -1);  // left open: freed with the builder
  b.release();
  EXPECT_TRUE(b.build().second.empty());
}

}  // namespace
}  // namespace maintree_manager
