// The glTF reader on small documents made here, for what the test models do
// not show: file names that would leave the model's folder, node graphs that
// are no tree, skins beyond what a vertex can name, more than four influences,
// a mesh drawn by two nodes, and points skipped with a warning.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "dvGltfReader.h"

namespace {

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

template <class T>
void Append(std::string* bytes, const std::vector<T>& values) {
  bytes->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// One triangle: positions (view 0), JOINTS_0/WEIGHTS_0 and JOINTS_1/WEIGHTS_1
// (views 1-4, unsigned shorts and floats) in one buffer given as a data: URI
// (or by bufferUri); the caller adds nodes, meshes, skins and the rest.
struct Document {
  std::vector<float> Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<uint16_t> Joints0 = std::vector<uint16_t>(12, 0), Joints1 = std::vector<uint16_t>(12, 0);
  std::vector<float> Weights0 = std::vector<float>(12, 0), Weights1 = std::vector<float>(12, 0);
  std::string BufferUri;  // empty: the buffer inside the document
  std::string Rest;       // more top-level members, each ending in a comma

  std::string Json() const {
    std::string bytes;
    Append(&bytes, Positions);
    Append(&bytes, Joints0);
    Append(&bytes, Weights0);
    Append(&bytes, Joints1);
    Append(&bytes, Weights1);
    const size_t sizes[5] = {36, 24, 48, 24, 48};
    std::string views, accessors;
    const char* types[5][2] = {{"5126", "VEC3"}, {"5123", "VEC4"}, {"5126", "VEC4"}, {"5123", "VEC4"}, {"5126", "VEC4"}};
    size_t offset = 0;
    for (int v = 0; v < 5; ++v) {
      views += std::string(v ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
               ",\"byteLength\":" + std::to_string(sizes[v]) + "}";
      accessors += std::string(v ? "," : "") + "{\"bufferView\":" + std::to_string(v) + ",\"componentType\":" +
                   types[v][0] + ",\"count\":3,\"type\":\"" + types[v][1] + "\"}";
      offset += sizes[v];
    }
    const std::string uri = BufferUri.empty() ? "data:application/octet-stream;base64," + Base64(bytes) : BufferUri;
    return "{\"asset\":{\"version\":\"2.0\"}," + Rest + "\"bufferViews\":[" + views + "],\"accessors\":[" +
           accessors + "],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) + ",\"uri\":\"" + uri +
           "\"}]}";
  }
};

const char* kTriangleMesh = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],";

struct Fetched {
  std::vector<std::string> Names;
};

bool Fetch(void* context, const char* name, std::vector<uint8_t>* bytes, std::string* reason) {
  static_cast<Fetched*>(context)->Names.push_back(name);
  bytes->assign(4, 0);
  *reason = "not here";
  return false;
}

bool Read(const std::string& json, dvModelData* data, std::string* reason, Fetched* fetched = nullptr) {
  Fetched ignored;
  return dvReadGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), &Fetch,
                    fetched ? fetched : &ignored, data, reason);
}

}  // namespace

TEST(GltfReader, NamesThatWouldLeaveTheModelsFolderAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* Uri;
    bool Image;
  };
  const Case cases[] = {{"../outside.bin", false}, {"sub/../../outside.bin", false}, {"/etc/passwd", false},
                        {"C:/Windows/win.ini", false}, {"\\\\\\\\server\\\\share.bin", false},
                        {"..\\\\outside.bin", false}, {"../up.png", true}, {"%2e%2e/up.png", true},
                        {"file:///etc/passwd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Uri);
    Document doc;
    doc.Rest = std::string("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],") +
               "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"material\":0}]}]," +
               "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}]," +
               "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" + (c.Image ? c.Uri : "fine.png") + "\"}],";
    if (!c.Image) doc.BufferUri = c.Uri;
    dvModelData data;
    std::string reason;
    Fetched fetched;
    EXPECT_FALSE(Read(doc.Json(), &data, &reason, &fetched));
    EXPECT_NE(reason.find("outside its folder"), std::string::npos) << reason;
    EXPECT_TRUE(fetched.Names.empty()) << "asked for " << fetched.Names[0];
    EXPECT_TRUE(data.Meshes.empty());
  }
  // A plain name beside the model is asked for as it is, "./" taken off.
  Document beside;
  beside.Rest = std::string("\"nodes\":[{\"mesh\":0}],") + kTriangleMesh;
  beside.BufferUri = "./parts/tri.bin";
  dvModelData data;
  std::string reason;
  Fetched fetched;
  EXPECT_FALSE(Read(beside.Json(), &data, &reason, &fetched));
  ASSERT_FALSE(fetched.Names.empty());
  EXPECT_EQ(fetched.Names[0], "parts/tri.bin");
  EXPECT_EQ(reason, "not here");
}

TEST(GltfReader, NodeGraphsThatAreNoTreeAndOutOfRangeReferencesAreRefused) {
  struct Case {
    std::string Rest, Reason;
  };
  const Case cases[] = {
      {"\"nodes\":[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}],", "node 2 has more than one parent"},
      {"\"nodes\":[{\"children\":[0],\"mesh\":0}],", "more than one parent"},
      {"\"nodes\":[{\"mesh\":0},{\"children\":[2]},{\"children\":[1]}],", "loop of nodes"},
      {"\"nodes\":[{\"children\":[5],\"mesh\":0}],", "names child 5, which does not exist"},
      {"\"scenes\":[{\"nodes\":[1]}],\"nodes\":[{\"children\":[1]},{\"mesh\":0}],", "which is not a root"},
      {"\"scene\":3,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],", "default scene 3 does not exist"},
      {"\"nodes\":[{\"mesh\":4}],", "names mesh 4, which does not exist"},
      {"\"nodes\":[{\"mesh\":0,\"skin\":2}],", "names skin 2, which does not exist"},
      {"\"nodes\":[{\"mesh\":0,\"translation\":[1e39,0,0]}],", "not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rest);
    Document doc;
    doc.Rest = c.Rest + kTriangleMesh;
    dvModelData data;
    std::string reason;
    EXPECT_FALSE(Read(doc.Json(), &data, &reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
  }
}

TEST(GltfReader, AMeshOfTwoNodesIsDrawnTwiceAtEachPlaceAndPointsAreSkippedWithAWarning) {
  Document doc;
  doc.Rest = std::string("\"nodes\":[{\"mesh\":0,\"children\":[1]},{\"mesh\":0,\"translation\":[0,0,5]}],") +
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}},"
             "{\"attributes\":{\"POSITION\":0},\"mode\":0}]}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  ASSERT_EQ(data.Meshes.size(), 2u);
  EXPECT_EQ(data.NumTriangles, 2u);
  EXPECT_EQ(data.NumVertices, 6u);
  // Right-handed glTF into the left-handed engine: z mirrored.
  EXPECT_EQ(data.Meshes[0].Vertices[0].Position[2], 0.0f);
  EXPECT_EQ(data.Meshes[1].Vertices[0].Position[2], -5.0f);
  EXPECT_EQ(data.BoundsMin[2], -5.0f);
  EXPECT_EQ(data.BoundsMax[1], 1.0f);
  ASSERT_EQ(data.Warnings.size(), 2u);  // the points primitive, once per node
  EXPECT_NE(data.Warnings[0].find("points"), std::string::npos) << data.Warnings[0];
}

TEST(GltfReader, TheFourLargestOfEightInfluencesStayRenormalisedAndBonesKeepTheirParents) {
  Document doc;
  // Vertex 0: weights 0.1 0.2 0.05 0.05 | 0.3 0.1 0.15 0.05 on joints 0..7.
  doc.Joints0 = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  doc.Weights0 = {0.1f, 0.2f, 0.05f, 0.05f, 1, 0, 0, 0, 1, 0, 0, 0};
  doc.Joints1 = {4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  doc.Weights1 = {0.3f, 0.1f, 0.15f, 0.05f, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string joints;
  for (int j = 1; j <= 8; ++j) joints += (j > 1 ? "," : "") + std::to_string(j);
  doc.Rest = "\"nodes\":[{\"mesh\":0,\"skin\":0},{\"children\":[2]},{\"translation\":[0,1,0]},"
             "{},{},{},{},{},{}],\"skins\":[{\"joints\":[" + joints + "]}],"
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_0\":1,\"WEIGHTS_0\":2,"
             "\"JOINTS_1\":3,\"WEIGHTS_1\":4}}]}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  const dvCModelVertex& v = data.Meshes[0].Vertices[0];
  const uint8_t bones[4] = {4, 1, 6, 0};  // by weight: 0.3, 0.2, 0.15, then the first 0.1
  const float weights[4] = {0.3f / 0.75f, 0.2f / 0.75f, 0.15f / 0.75f, 0.1f / 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.BlendIndices[i], bones[i]) << i;
    EXPECT_NEAR(v.BlendWeights[i], weights[i], 1e-6) << i;
  }
  ASSERT_EQ(data.Bones.size(), 8u);
  EXPECT_EQ(data.Bones[0].Parent, -1);
  EXPECT_EQ(data.Bones[1].Parent, 0);  // node 2 hangs from node 1
  EXPECT_EQ(data.Bones[1].Local.At(3, 1), 1.0f);
}

TEST(GltfReader, AVertexCanNameNoBoneBeyondTheTwoHundredAndFiftySixth) {
  Document doc;
  doc.Joints0 = {299, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  doc.Weights0 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::string nodes = "{\"mesh\":0,\"skin\":0}", joints;
  for (int j = 1; j <= 300; ++j) {
    nodes += ",{}";
    joints += (j > 1 ? "," : "") + std::to_string(j);
  }
  doc.Rest = "\"nodes\":[" + nodes + "],\"skins\":[{\"joints\":[" + joints + "]}],"
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_0\":1,\"WEIGHTS_0\":2}}]}],";
  dvModelData data;
  std::string reason;
  EXPECT_FALSE(Read(doc.Json(), &data, &reason));
  EXPECT_NE(reason.find("uses bone 299, beyond the 256 a vertex can name"), std::string::npos) << reason;

  doc.Joints0[0] = 300;  // and a joint the skin does not have
  EXPECT_FALSE(Read(doc.Json(), &data, &reason));
  EXPECT_NE(reason.find("names joint 300 of a skin with 300"), std::string::npos) << reason;
}
