/*
 * Checks how kubectl's service JSON becomes a ServiceInfo in two steps: ParseServiceJSON or
 * ParseServiceListJSON turns text into a parsed value or an error, then ConvertJSONToServiceInfo
 * combines one parsed service with the queried namespace. The parameterised test sends one port at
 * a time through both steps, and the later tests cover lists, malformed text and number limits. A
 * port that does not fit 32 bits fails in parsing, while one that fits but lies outside 1 to 65535
 * is dropped in conversion.
 */
#include <gtest/gtest.h>

#include "dev/providers/kubectl/service_json.h"

namespace nimbrel::dev::kubectl {
namespace {

struct PortCase {
  // Becomes the suffix of the gtest name, so it must be unique in the table and hold just letters,
  // digits and underscores.
  std::string name;
  std::string port_json;  // one element of spec.ports
  ServicePort want;
};

class PortConversionTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortConversionTest, ConvertsOnePort) {
  const std::string json =
      R"({"metadata":{"name":"api","namespace":"elsewhere"},"spec":{"type":"ClusterIP","ports":[)" +
      GetParam().port_json + "]}}";
  auto parsed = ParseServiceJSON(json);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const ServiceInfo info = ConvertJSONToServiceInfo(*parsed, "queried");
  EXPECT_EQ(info.Name, "api");
  EXPECT_EQ(info.Namespace, "queried");  // the namespace asked about, not kubectl's
  EXPECT_EQ(info.Type, "ClusterIP");
  // A table entry needs a port from 1 to 65535, because the conversion leaves out others and
  // Ports[0] would not exist.
  ASSERT_EQ(info.Ports.size(), 1u);
  const ServicePort& got = info.Ports[0];
  const ServicePort& want = GetParam().want;
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Port, want.Port);
  EXPECT_EQ(got.TargetPort, want.TargetPort);
  EXPECT_EQ(got.Protocol, want.Protocol);
}

// A missing or null name becomes the port number as text, so port 53 is named "53". TargetPort is
// text too: 8080 gives "8080", 8080.9 loses its fraction, and a boolean or a number as large as
// 1e300 gives an empty string, not an error. A missing protocol stays empty; it does not become
// TCP.
INSTANTIATE_TEST_SUITE_P(
    Table, PortConversionTest,
    ::testing::Values(
        PortCase{"NamedNumericTarget",
                 R"({"name":"http","port":80,"targetPort":8080,"protocol":"TCP"})",
                 {"http", 80, "8080", "TCP"}},
        PortCase{"UnnamedGetsItsNumber",
                 R"({"port":9090,"targetPort":9091,"protocol":"TCP"})",
                 {"9090", 9090, "9091", "TCP"}},
        PortCase{"NullNameGetsItsNumber", R"({"name":null,"port":53,"protocol":"UDP"})", {"53", 53, "", "UDP"}},
        PortCase{"NamedTarget",
                 R"({"name":"grpc","port":50051,"targetPort":"grpc-port"})",
                 {"grpc", 50051, "grpc-port", ""}},
        PortCase{"MissingTarget", R"({"name":"web","port":443})", {"web", 443, "", ""}},
        PortCase{"FractionalTargetTruncated", R"({"name":"web","port":1,"targetPort":8080.9})", {"web", 1, "8080", ""}},
        PortCase{"BooleanTargetIsEmpty", R"({"name":"web","port":1,"targetPort":true})", {"web", 1, "", ""}},
        PortCase{"HugeFloatTargetIsEmpty", R"({"name":"web","port":1,"targetPort":1e300})", {"web", 1, "", ""}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ServiceJsonTest, ListKeepsKubectlOrderAndIgnoresOtherMembers) {
  auto list = ParseServiceListJSON(R"({"apiVersion":"v1","kind":"List","items":[
      {"metadata":{"name":"b","labels":{"x":"y"}},"spec":{"type":"NodePort","clusterIP":"10.0.0.1"}},
      {"metadata":{"name":"a"},"spec":{"ports":[{"port":1},{"port":2,"name":"two"}]}}]})");
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->Items.size(), 2u);
  EXPECT_EQ(list->Items[0].Metadata.Name, "b");
  EXPECT_EQ(list->Items[0].Spec.Type, "NodePort");
  const ServiceInfo a = ConvertJSONToServiceInfo(list->Items[1], "ns");
  ASSERT_EQ(a.Ports.size(), 2u);
  EXPECT_EQ(a.Ports[0].Name, "1");
  EXPECT_EQ(a.Ports[1].Name, "two");
}

TEST(ServiceJsonTest, MissingItemsIsAnEmptyList) {
  auto list = ParseServiceListJSON(R"({"kind":"List"})");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->Items.empty());
}

TEST(ServiceJsonTest, UnreadableAnswersAreErrors) {
  // One bad element fails the whole list. Items of the wrong type are an error although missing
  // items are not, the text "80" is not converted to a port, and 2147483648 is one more than a
  // signed 32-bit integer holds.
  for (const char* text :
       {"", "not json", "[]", R"({"items":{}})", R"({"items":[{"metadata":"x"}]})",
        R"({"items":[{"spec":{"ports":[{"port":"80"}]}}]})", R"({"items":[{"spec":{"ports":[{"port":2147483648}]}}]})",
        R"({"items":[{"spec":{"ports":[{"name":5}]}}]})", R"({"items":[{"spec":{"ports":{}}}]})"}) {
    EXPECT_FALSE(ParseServiceListJSON(text)) << text;
  }
  for (const char* text : {"", "null", "42", R"({"metadata":{"name":1}})", R"({"spec":[]})"}) {
    EXPECT_FALSE(ParseServiceJSON(text)) << text;
  }
}

// A port entry nested far too deep is unreadable, not a crash.
TEST(ServiceJsonTest, DeepNestingIsUnreadable) {
  const std::size_t depth = 300'000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  const std::string service = R"({"spec":{"ports":[{"port":80,"targetPort":)" + deep + "}]}}";
  // The brackets are balanced, so depth alone makes this text unreadable, and it gets the same
  // message as text that is no JSON at all.
  const auto parsed = ParseServiceJSON(service);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message(), "not a JSON document");
  EXPECT_FALSE(ParseServiceListJSON(R"({"items":[)" + service + "]}"));
}

// Only ports a connection can use are offered.
TEST(ServiceJsonTest, PortsOutsideTheRangeAreLeftOut) {
  auto parsed = ParseServiceJSON(
      R"({"spec":{"ports":[{"port":0},{"port":1},{"port":-80},{"port":65535},{"port":65536},{"port":70000}]}})");
  ASSERT_TRUE(parsed);
  const ServiceInfo info = ConvertJSONToServiceInfo(*parsed, "ns");
  ASSERT_EQ(info.Ports.size(), 2u);
  EXPECT_EQ(info.Ports[0].Port, 1);
  EXPECT_EQ(info.Ports[1].Port, 65535);
}

TEST(ServiceJsonTest, Int32Bounds) {
  // The lowest 32-bit value survives parsing, though conversion would drop it as a port. One less
  // is a parse error, and so is 80.5, since a port is not truncated the way a fractional
  // targetPort is.
  auto low = ParseServiceJSON(R"({"spec":{"ports":[{"port":-2147483648}]}})");
  ASSERT_TRUE(low);
  EXPECT_EQ(low->Spec.Ports[0].Port, -2147483648);
  EXPECT_FALSE(ParseServiceJSON(R"({"spec":{"ports":[{"port":-2147483649}]}})"));
  EXPECT_FALSE(ParseServiceJSON(R"({"spec":{"ports":[{"port":80.5}]}})"));
}

}  // namespace
}  // namespace nimbrel::dev::kubectl
