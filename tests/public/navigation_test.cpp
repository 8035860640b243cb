// Walking a tree where steps may find nothing: TXmlHandle gives the defaults, and reaching through
// an empty Ref stops a debug build at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TorvaneXml.h"

namespace {

using namespace torvane::xml;

// The server element holds one attribute for each kind of reading, and text both directly and in a
// child; client is the last child, so it has no next sibling.
Ref<IXmlDocument> Config() {
  Ref<IXmlDocument> doc = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  doc->LoadXmlText(
      "<app><server port=\"8080\" secure=\"true\" ratio=\"0.5\" mask=\"ff\" mode=\"Slow\">main"
      "<host>alpha</host></server><client/></app>");
  return doc;
}

// Puts the same readings to handles reached along different paths. The defaults differ from the
// stored values, so a default cannot pass for a real answer.
TEST(XmlHandle, MissingStepsGiveTheDefaultsAndPresentOnesTheValues) {
  const Ref<IXmlDocument> doc = Config();
  // No text is loaded here, so there is no root element to start from.
  const Ref<IXmlDocument> empty = NewXmlDocument("", "1.0", "", NewXmlNameTable());
  struct Case {
    const char* what;
    TXmlHandle server;
    bool present;
  };
  const Case cases[] = {
      {"present", TXmlHandle(doc).RootElement().FindChildElement("server"), true},
      {"no such child", TXmlHandle(doc).RootElement().FindChildElement("proxy"), false},
      {"a missing step before the last",
       TXmlHandle(doc).RootElement().FindChildElement("proxy").FindChildElement("server"), false},
      {"no root element", TXmlHandle(empty).RootElement().FindChildElement("server"), false},
      {"root of a node that is no document",
       TXmlHandle(doc->GetRootElement()).RootElement().FindChildElement("server"), false},
      {"from none", TXmlHandle().FindChildElement("server"), false},
      {"through the parent",
       TXmlHandle(doc)
           .RootElement()
           .FindChildElement("server")
           .FindChildElement("host")
           .GetParentNode(),
       true},
      {"a sibling past the last",
       TXmlHandle(doc).RootElement().FindChildElement("client").GetNextSibling(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TXmlHandle& s = c.server;
    EXPECT_EQ(static_cast<bool>(s), c.present);
    EXPECT_EQ(static_cast<bool>(s.Node()), c.present);
    EXPECT_EQ(s.GetIntAttr("port", 80), c.present ? 8080 : 80);
    EXPECT_EQ(s.GetBoolAttr("secure", false), c.present);
    EXPECT_EQ(s.GetFloatAttr("ratio", 2.0), c.present ? 0.5 : 2.0);
    // "ff" read as hexadecimal is 255.
    EXPECT_EQ(s.GetHexAttr("mask", 7), c.present ? 255 : 7);
    // The result is an index into the list: "Slow" matches "slow" at 1 despite the capital, and -1
    // is no index, so it can only be the default.
    EXPECT_EQ(s.GetEnumAttr("mode", {"fast", "slow"}, -1), c.present ? 1 : -1);
    EXPECT_EQ(s.GetAttr("port", "none"), c.present ? "8080" : "none");
    EXPECT_EQ(s.HasAttr("port"), c.present);
    EXPECT_EQ(VarToStr(s.GetVarAttr("port", Variant("v"))), c.present ? "8080" : "v");
    EXPECT_EQ(s.GetChildText("host", "h"), c.present ? "alpha" : "h");
    // The child's text counts too, joined with a space: "main" and "alpha" give "main alpha".
    EXPECT_EQ(s.GetText("t"), c.present ? "main alpha" : "t");
    // Absent attributes of a present node give the defaults too.
    EXPECT_EQ(s.GetIntAttr("weight", 5), 5);
  }
}

// A default stands in for an absent attribute, not for an unreadable one: "Slow" is present but is
// no integer, so reading it throws.
TEST(XmlHandle, APresentNodeAnswersAsTheNodeDoesErrorsIncluded) {
  const TXmlHandle server = TXmlHandle(Config()).RootElement().FindChildElement("server");
  EXPECT_THROW(server.GetIntAttr("mode", 0), EConvertError);
  EXPECT_THROW(server.FindChildElement("a/b"), EXmlError);
  EXPECT_NO_THROW(TXmlHandle().FindChildElement("a/b"));  // nothing to ask
}

#ifndef NDEBUG
// The search for proxy gives an empty Ref, and both -> and * must stop on it. The check belongs to
// debug builds, hence the NDEBUG guard.
TEST(RefDeathTest, ReachingThroughAnEmptyRefStopsADebugBuild) {
  const Ref<IXmlNode> none = Config()->GetRootElement()->FindChildElement("proxy");
  EXPECT_DEATH(none->GetIntAttr("port", 80), "empty reference");
  EXPECT_DEATH((*none).GetNodeName(), "empty reference");
}
#endif

}  // namespace
