// The glTF reader on small documents made here, for what the test models do
// not show: file names that would leave the model's folder, node graphs that
// are no tree, skins beyond what a vertex can name, more than four influences,
// a mesh drawn by two nodes, and points skipped with a warning.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dvAnimationClip.h"
#include "dvGltfReader.h"

namespace {

// The tests, save one that checks bare file names, build a small glTF document in memory, pass it
// to dvReadGltf and check either the data that comes out or the text of the refusal. Document
// packs its vectors into one binary buffer and writes the views and accessors over it, and Read
// sends the resulting JSON to the reader with Fetch as its source of outside files. Tables of
// single faults go through ExpectRefusals. Accessor and view numbers are written by hand in the
// tests, so they depend on the order in which Document::Json lays out its parts.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes make 24 bits, read out as four digits of 6 bits. The cast to uint8_t comes first
    // because char may be signed: a second or third byte of 0x80 or more would otherwise widen
    // with ones and overwrite the bits of the bytes before it.
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    // A group cut short counts its missing bytes as zero bits and puts "=" in place of the digits
    // that would hold nothing else. The single byte "M" (0x4D) gives digits 19 and 16, then two
    // pads: "TQ==".
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Copies the values as they lie in memory, with no padding. glTF buffers are little-endian, so the
// documents come out right on a little-endian host.
template <class T>
void Append(std::string* bytes, const std::vector<T>& values) {
  bytes->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// One triangle: positions (view 0), JOINTS_0/WEIGHTS_0 and JOINTS_1/WEIGHTS_1
// (views 1-4, unsigned shorts and floats) in one buffer given as a data: URI
// (or by bufferUri); the caller adds nodes, meshes, skins and the rest.
struct Document {
  // The corners are (0, 0, 0), (1, 0, 0) and (0, 1, 0), counter-clockwise seen from +Z. Tests may
  // change the values but not the number of floats, because Json has the byte sizes of the first
  // five views written in.
  std::vector<float> Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // Four joints for each of the three vertices, so vertex 1 starts at element 4.
  std::vector<uint16_t> Joints0 = std::vector<uint16_t>(12, 0), Joints1 = std::vector<uint16_t>(12, 0);
  // All zero by default, which does no harm while no primitive names these accessors. A test that
  // skins the mesh has to fill them in.
  std::vector<float> Weights0 = std::vector<float>(12, 0), Weights1 = std::vector<float>(12, 0);
  // More float accessors (5, 6, ...: type and values), then views of raw
  // bytes with no accessor (the views after those accessors' own).
  std::vector<std::pair<std::string, std::vector<float>>> Floats;
  // The first raw view is number 5 + Floats.size(): view 5 when there are no Floats, view 7 when
  // there are two. A test reaches these bytes through MoreAccessors, whose first accessor has that
  // same number.
  std::vector<std::string> RawViews;
  std::string BufferUri;  // empty: the buffer inside the document
  std::string Rest;       // more top-level members, each ending in a comma
  std::string Asset = "{\"version\":\"2.0\"}";
  std::string MoreAccessors;  // after the generated ones, each starting with a comma

  // The buffer is rebuilt at each call, so a test can change a field and call this again. The
  // order of the Append calls must match sizes and types below, since offsets are only running
  // sums of those sizes.
  std::string Json() const {
    std::string bytes;
    Append(&bytes, Positions);
    Append(&bytes, Joints0);
    Append(&bytes, Weights0);
    Append(&bytes, Joints1);
    Append(&bytes, Weights1);
    // Bytes for each of the fixed parts in the order appended: 9 floats are 36, 12 shorts are 24,
    // 12 floats are 48. They add up to 180, and each part starts on a multiple of 4.
    std::vector<size_t> sizes = {36, 24, 48, 24, 48};
    std::vector<std::pair<std::string, std::string>> types = {
        {"5126", "VEC3"}, {"5123", "VEC4"}, {"5126", "VEC4"}, {"5123", "VEC4"}, {"5126", "VEC4"}};
    std::vector<size_t> counts(5, 3);
    // Numbers in one element of each accessor type. Looking a type up with at() throws for a name
    // not listed here, so a misspelt type in a test does not pass unnoticed.
    const std::map<std::string, size_t> components = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    for (const auto& f : Floats) {
      Append(&bytes, f.second);
      sizes.push_back(f.second.size() * 4);
      types.push_back({"5126", f.first});
      // Elements, not floats: 32 floats of MAT4 count as 2. The division drops a remainder, so the
      // values should fill whole elements.
      counts.push_back(f.second.size() / components.at(f.first));
    }
    std::string views, accessors;
    size_t offset = 0;
    // One view for each accessor, under the same number, so accessor 5 reads view 5, which holds
    // the first entry of Floats.
    for (size_t v = 0; v < sizes.size(); ++v) {
      views += std::string(v ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
               ",\"byteLength\":" + std::to_string(sizes[v]) + "}";
      accessors += std::string(v ? "," : "") + "{\"bufferView\":" + std::to_string(v) + ",\"componentType\":" +
                   types[v].first + ",\"count\":" + std::to_string(counts[v]) + ",\"type\":\"" +
                   types[v].second + "\"}";
      offset += sizes[v];
    }
    // Raw bytes can have a length that is no multiple of 4, so zeros are added before each to keep
    // floats aligned. With no Floats, a 2-byte view sits at 180 and the next at 184, not 182. The
    // offset is therefore taken from the buffer's real size and not from the running sum above.
    for (const std::string& raw : RawViews) {
      while (bytes.size() % 4) bytes += '\0';
      views += ",{\"buffer\":0,\"byteOffset\":" + std::to_string(bytes.size()) + ",\"byteLength\":" +
               std::to_string(raw.size()) + "}";
      bytes += raw;
    }
    // With BufferUri set the bytes are not in the document at all, yet byteLength below still
    // states their size. The reader then has to ask for the file by name.
    const std::string uri = BufferUri.empty() ? "data:application/octet-stream;base64," + Base64(bytes) : BufferUri;
    // Rest comes before members that are always written, which is why each of its parts must end
    // in a comma. MoreAccessors follows the generated ones and so starts with one.
    return "{\"asset\":" + Asset + "," + Rest + "\"bufferViews\":[" + views + "],\"accessors\":[" +
           accessors + MoreAccessors + "],\"buffers\":[{\"byteLength\":" + std::to_string(bytes.size()) + ",\"uri\":\"" + uri +
           "\"}]}";
  }
};

// A mesh with one primitive that has positions and nothing else: no indices, no material. It ends
// in a comma so that it can close a Rest string.
const char* kTriangleMesh = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],";

// The names the reader asked for, in order. An empty list after a refusal shows that the file was
// judged before anything was requested.
struct Fetched {
  std::vector<std::string> Names;
};

// Stands in for the file system: it notes the name and then fails, so no test touches the disk.
// Tests whose materials name "a.png" still expect the load to succeed, while a buffer that cannot
// be fetched makes it fail with this reason.
bool Fetch(void* context, const char* name, std::vector<uint8_t>* bytes, std::string* reason) {
  static_cast<Fetched*>(context)->Names.push_back(name);
  // Some bytes are handed back even though the call fails, so what tells the reader of the failure
  // is the return value and not an empty vector.
  bytes->assign(4, 0);
  *reason = "not here";
  return false;
}

// Passes pointer and length, so the same call serves JSON text and the binary .glb form, whose
// header holds zero bytes. Without a Fetched from the caller the requested names go to a local and
// are lost.
bool Read(const std::string& json, dvModelData* data, std::string* reason, Fetched* fetched = nullptr) {
  Fetched ignored;
  return dvReadGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), &Fetch,
                    fetched ? fetched : &ignored, data, reason);
}

}  // namespace

// The name is judged after its escapes are decoded: "%2e%2e/up.png" is refused like "../up.png",
// and "a%00b.png" is reported with the NUL it decodes to.
TEST(GltfReader, NamesThatWouldLeaveTheModelsFolderAreRefusedBeforeAnythingIsOpened) {
  // Where the name is: a buffer's uri, the drawn material's image, or an
  // image no material uses (judged all the same).
  enum Where { kBuffer, kUsedImage, kUnusedImage };
  struct Case {
    const char* Uri;
    Where At;
    const char* Reason;
  };
  const char* outside = "outside its folder";
  // Backslashes pass through two levels of escaping, C++ and then JSON: eight before "server" are
  // four in the document and two in the name. "sub/../../outside.bin" goes down one folder and up
  // two, so looking at the start of the name alone would miss it.
  const Case cases[] = {{"../outside.bin", kBuffer, outside}, {"sub/../../outside.bin", kBuffer, outside},
                        {"/etc/passwd", kBuffer, outside}, {"C:/Windows/win.ini", kBuffer, outside},
                        {"\\\\\\\\server\\\\share.bin", kBuffer, outside}, {"..\\\\outside.bin", kBuffer, outside},
                        {"../up.png", kUsedImage, outside}, {"%2e%2e/up.png", kUsedImage, outside},
                        {"file:///etc/passwd", kUsedImage, outside},
                        {"../secret.png", kUnusedImage, "images[1].uri \"../secret.png\" names a file outside its folder"},
                        {"C:/x.png", kUnusedImage, outside}, {"NUL.png", kUnusedImage, outside},
                        {"/etc/passwd", kUnusedImage, outside}, {"%2e%2e/up.png", kUnusedImage, outside},
                        {"a%00b.png", kUnusedImage, "images[1].uri \"a\\u0000b.png\" holds a NUL character"},
                        {"a%zz.png", kUnusedImage, "has a \"%\" without two hexadecimal digits"},
                        {"", kUnusedImage, "images[1].uri is empty"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Uri);
    Document doc;
    doc.Floats = {{"VEC2", {0, 0, 1, 0, 0, 1}}};
    // Both images get a harmless name unless the case puts its own there, and likewise the buffer
    // stays inside the document. A refusal can then come only from the name under test.
    doc.Rest = std::string("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],") +
               "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":5},\"material\":0}]}]," +
               "\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}]," +
               "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" + (c.At == kUsedImage ? c.Uri : "fine.png") +
               "\"},{\"uri\":\"" + (c.At == kUnusedImage ? c.Uri : "unused.png") + "\"}],";
    if (c.At == kBuffer) doc.BufferUri = c.Uri;
    dvModelData data;
    std::string reason;
    Fetched fetched;
    EXPECT_FALSE(Read(doc.Json(), &data, &reason, &fetched));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    // The message reads Names[0] only when the expectation fails, which is when the list has an
    // element.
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
  // The load fails here too, because Fetch does. What counts is that the name got as far as Fetch,
  // and that Fetch's reason reaches the caller unchanged.
  EXPECT_FALSE(Read(beside.Json(), &data, &reason, &fetched));
  ASSERT_FALSE(fetched.Names.empty());
  EXPECT_EQ(fetched.Names[0], "parts/tri.bin");
  EXPECT_EQ(reason, "not here");
}

TEST(GltfReader, NodeGraphsThatAreNoTreeAndOutOfRangeReferencesAreRefused) {
  struct Case {
    std::string Rest, Reason;
  };
  // In the loop case nodes 1 and 2 are each other's child, so each has exactly one parent and
  // counting parents does not find the fault. In the scene case node 1 is listed as a root though
  // it is a child of node 0. The translation 1e39 is a valid JSON number but lies above the
  // largest float, about 3.4e38.
  const Case cases[] = {
      {"\"nodes\":[{\"children\":[2]},{\"children\":[2]},{\"mesh\":0}],", "node 2 has more than one parent"},
      {"\"nodes\":[{\"children\":[0],\"mesh\":0}],", "more than one parent"},
      {"\"nodes\":[{\"mesh\":0},{\"children\":[2]},{\"children\":[1]}],", "loop of nodes"},
      {"\"nodes\":[{\"children\":[5],\"mesh\":0}],", "nodes[0].children[0] is 5, not one of the file's 1 nodes"},
      {"\"scenes\":[{\"nodes\":[1]}],\"nodes\":[{\"children\":[1]},{\"mesh\":0}],", "which is not a root"},
      {"\"scene\":3,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],", "scene is 3, not one of the file's 1 scenes"},
      {"\"nodes\":[{\"mesh\":4}],", "nodes[0].mesh is 4, not one of the file's 1 meshes"},
      {"\"nodes\":[{\"mesh\":0,\"skin\":2}],", "nodes[0].skin is 2, but the file has no skins"},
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

TEST(GltfReader, AMeshOfTwoNodesIsDrawnTwiceAtEachPlaceAndAPrimitiveWithoutPositionsIsSkippedWithAWarning) {
  Document doc;
  // Node 1 is a child of node 0 and both draw mesh 0, so the reader gives one mesh for each node.
  // The three primitives are a triangle, the same vertices as points (mode 0), and one with no
  // POSITION.
  doc.Rest = std::string("\"nodes\":[{\"mesh\":0,\"children\":[1]},{\"mesh\":0,\"translation\":[0,0,5]}],") +
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}},"
             "{\"attributes\":{\"POSITION\":0},\"mode\":0},{\"attributes\":{\"TEXCOORD_0\":1}}]}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  ASSERT_EQ(data.Meshes.size(), 2u);
  // Only real triangles count, one for each node; the points add vertices but no triangles.
  EXPECT_EQ(data.NumTriangles, 2u);
  EXPECT_EQ(data.NumVertices, 12u) << "per node a flat triangle's 3 corners and 3 points";
  // The engine's world is right-handed like glTF's: positions as given.
  EXPECT_EQ(data.Meshes[0].Vertices[0].Position[2], 0.0f);
  EXPECT_EQ(data.Meshes[1].Vertices[0].Position[2], 5.0f);
  EXPECT_EQ(data.BoundsMax[2], 5.0f);
  EXPECT_EQ(data.BoundsMax[1], 1.0f);
  // Two ranges for three primitives: the skipped one leaves no empty range behind, so range
  // numbers need not equal the file's primitive numbers.
  ASSERT_EQ(data.Meshes[0].Ranges.size(), 2u);
  EXPECT_EQ(data.Meshes[0].Ranges[1].Range.Kind, uint32_t(dvDrawPoints));
  // Despite its name, a range's NumTriangles counts elements of the range's own Kind, here points.
  EXPECT_EQ(data.Meshes[0].Ranges[1].Range.NumTriangles, 3u) << "three points";
  ASSERT_EQ(data.Warnings.size(), 2u);  // the primitive without positions, once per node
  EXPECT_NE(data.Warnings[0].find("primitive 2 has no positions, skipped"), std::string::npos) << data.Warnings[0];
}

TEST(GltfReader, LinesAndPointsBecomeTheListsTheirModesDraw) {
  // The document's three vertices, listed as they are (no indices).
  struct Case {
    int Mode;
    uint32_t Kind;
    std::vector<uint32_t> Indices;
  };
  const Case cases[] = {
      {0, dvDrawPoints, {0, 1, 2}},
      {1, dvDrawLines, {0, 1}},  // the third vertex pairs with none
      {2, dvDrawLines, {0, 1, 1, 2, 2, 0}},  // a loop closes
      {3, dvDrawLines, {0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    Document doc;
    // The mode number is the only difference between the cases. Fans, strips and lists of
    // triangles are not covered here.
    doc.Rest = "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},"
               "\"mode\":" + std::to_string(c.Mode) + "}]}],";
    dvModelData data;
    std::string reason;
    ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << c.Mode << ": " << reason;
    ASSERT_EQ(data.Meshes.size(), 1u);
    // at() throws if the mesh came out with no range, where plain indexing would read past the
    // end.
    const dvModelRangeData& range = data.Meshes[0].Ranges.at(0);
    EXPECT_EQ(range.Range.Kind, c.Kind) << c.Mode;
    EXPECT_EQ(data.Meshes[0].Indices, c.Indices) << c.Mode;
    // Two indices make a line and one makes a point: the closed loop has 6 indices and so 3 lines,
    // and the plain line list has 2 and so 1.
    EXPECT_EQ(range.Range.NumTriangles, c.Kind == dvDrawLines ? c.Indices.size() / 2 : c.Indices.size()) << c.Mode;
    EXPECT_EQ(data.NumVertices, 3u) << "no flat corners for lines and points";
    EXPECT_EQ(data.NumTriangles, 0u);
  }
}

TEST(GltfReader, TheFourLargestOfEightInfluencesStayRenormalisedAndBonesKeepTheirParents) {
  Document doc;
  // Vertex 0: weights 0.1 0.2 0.05 0.05 | 0.3 0.1 0.15 0.05 on joints 0..7.
  doc.Joints0 = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  // With Weights1 the eight weights of vertex 0 add up to 1. The four that stay add up to 0.75, so
  // each is divided by that: 0.3 becomes 0.4 and 0.1 becomes about 0.133. Vertices 1 and 2 hang
  // wholly on joint 0.
  doc.Weights0 = {0.1f, 0.2f, 0.05f, 0.05f, 1, 0, 0, 0, 1, 0, 0, 0};
  doc.Joints1 = {4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  doc.Weights1 = {0.3f, 0.1f, 0.15f, 0.05f, 0, 0, 0, 0, 0, 0, 0, 0};
  std::string joints;
  // The skin's joints are nodes 1 to 8, so bone b is node b + 1. Mixing up the two numberings
  // would show in the checks below.
  for (int j = 1; j <= 8; ++j) joints += (j > 1 ? "," : "") + std::to_string(j);
  doc.Rest = "\"nodes\":[{\"mesh\":0,\"skin\":0},{\"children\":[2]},{\"translation\":[0,1,0]},"
             "{},{},{},{},{},{}],\"skins\":[{\"joints\":[" + joints + "]}],"
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_0\":1,\"WEIGHTS_0\":2,"
             "\"JOINTS_1\":3,\"WEIGHTS_1\":4}}]}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  const dvCModelVertex& v = data.Meshes[0].Vertices[0];
  // Joints 0 and 5 both weigh 0.1 and only one place is left; the one met first, joint 0, gets it.
  // Changing how the reader sorts equal weights would break this line.
  const uint8_t bones[4] = {4, 1, 6, 0};  // by weight: 0.3, 0.2, 0.15, then the first 0.1
  const float weights[4] = {0.3f / 0.75f, 0.2f / 0.75f, 0.15f / 0.75f, 0.1f / 0.75f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v.BlendIndices[i], bones[i]) << i;
    EXPECT_NEAR(v.BlendWeights[i], weights[i], 1e-6) << i;
  }
  ASSERT_EQ(data.Bones.size(), 8u);
  EXPECT_EQ(data.Bones[0].Parent, -1);
  EXPECT_EQ(data.Bones[1].Parent, 0);  // node 2 hangs from node 1
  // Row 3 of the matrix holds the translation, so this is the y of node 2's [0, 1, 0].
  EXPECT_EQ(data.Bones[1].Local.At(3, 1), 1.0f);
}

TEST(GltfReader, AVertexCanNameNoBoneBeyondTheTwoHundredAndFiftySixth) {
  Document doc;
  // Joint 299 is the last of the skin's 300 joints, so it exists; it is refused because a vertex
  // can name only bones 0 to 255. The refusal keeps the number from being cut down to another
  // bone's.
  doc.Joints0 = {299, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  doc.Weights0 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Node 0 draws the mesh and the 300 empty nodes after it are the joints, so joint 299 is node
  // 300.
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

  // 300 is one past the end of the skin, so this is a different fault from the one above, with its
  // own reason: the joint is missing, not merely out of a vertex's reach.
  doc.Joints0[0] = 300;  // and a joint the skin does not have
  EXPECT_FALSE(Read(doc.Json(), &data, &reason));
  EXPECT_NE(reason.find("names joint 300 of a skin with 300"), std::string::npos) << reason;
}

namespace {

// A .glb of the given JSON and no BIN chunk.
std::string Glb(std::string json) {
  while (json.size() % 4) json += ' ';
  // Writes the low byte first, as the .glb format stores its numbers whatever the host: 20 becomes
  // the bytes 14 00 00 00 in hexadecimal.
  auto u32 = [](size_t value) {
    std::string out(4, '\0');
    for (int b = 0; b < 4; ++b) out[size_t(b)] = char((value >> (8 * b)) & 0xFF);
    return out;
  };
  // The 12-byte file header and the 8-byte chunk header make the 20. The JSON was padded with
  // spaces to a multiple of 4 first, and both lengths include that padding, as the format asks.
  return "glTF" + u32(2) + u32(20 + json.size()) + u32(json.size()) + "JSON" + json;
}

// Node 0 draws mesh 0. It names no scene, and it needs a mesh member beside it in Rest to be a
// complete file.
const char* kDrawnTriangle = "\"nodes\":[{\"mesh\":0}],";

struct Refusal {
  std::string Rest;    // top-level members, ending in a comma
  std::string Reason;  // a part of the reason
};

// Every case is one fault in an otherwise drawable file, refused with a
// reason that names it, and nothing handed over.
void ExpectRefusals(const std::vector<Refusal>& cases, const std::string& mesh = kTriangleMesh,
                    const std::vector<std::pair<std::string, std::vector<float>>>& floats = {}) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.Rest);
    Document doc;
    doc.Floats = floats;
    // The fault may sit in either half. When it is in the mesh, the case leaves its Rest empty and
    // the mesh argument carries whatever else the file needs, such as its nodes.
    doc.Rest = c.Rest + mesh;
    dvModelData data;
    std::string reason;
    EXPECT_FALSE(Read(doc.Json(), &data, &reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    // The data object is new for each case, so this shows that a refused file leaves no mesh
    // behind, not even one read before the fault was met.
    EXPECT_TRUE(data.Meshes.empty());
  }
}

}  // namespace

// 2147483648 is the first number an int cannot hold, so it is called out of range. Mesh 1 fits an
// int but the file has only mesh 0, so that one is refused by the count and with other words.
TEST(GltfReader, IndicesAreJudgedAsTheUnsignedNumbersTheFileWrites) {
  // The parsing library keeps indices in int: 4294967295 would read as
  // "none" and 4294967296 as 0.
  ExpectRefusals({
      {"\"nodes\":[{\"mesh\":4294967296}],", "nodes[0].mesh is 4294967296, out of range"},
      {"\"nodes\":[{\"mesh\":2147483648}],", "nodes[0].mesh is 2147483648, out of range"},
      {"\"nodes\":[{\"mesh\":1}],", "nodes[0].mesh is 1, not one of the file's 1 meshes"},
      {"\"scene\":4294967295,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],", "scene is 4294967295"},
      {"\"nodes\":[{\"mesh\":0,\"skin\":4294967295}],", "nodes[0].skin is 4294967295"},
  });
  // The index to test sits inside the mesh here, so the case's own members are empty and the node
  // is given along with the mesh.
  ExpectRefusals({{"", "meshes[0].primitives[0].indices is 4294967295"}},
                 "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},"
                 "\"indices\":4294967295}]}],");
  ExpectRefusals({{"", "meshes[0].primitives[0].material is 4294967295, out of range"}},
                 "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},"
                 "\"material\":4294967295}]}],\"materials\":[{}],");
  // Without Floats the document has accessors 0 to 4, which is where the 5 in the reason comes
  // from.
  ExpectRefusals({{"", "meshes[0].primitives[0].attributes.NORMAL is 9, not one of the file's 5 accessors"}},
                 "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,"
                 "\"NORMAL\":9}}]}],");
}

TEST(GltfReader, OnlyGlTF2FilesAndTheExtensionsTheReaderAppliesAreRequired) {
  struct Case {
    std::string Asset, Extensions;
    bool Loads;
    std::string Reason;
  };
  // minVersion decides when present: 2.1 alone loads, while 2.1 with minVersion 2.1 does not.
  // Extensions follow a similar rule: one that is only listed as used may be ignored, but one
  // listed as required must be applied, so the same name loads in one case and is refused in the
  // other.
  const Case cases[] = {
      {"{\"version\":\"1.0\"}", "", false, "glTF 1.0 is not supported"},
      {"{\"version\":\"3.0\"}", "", false, "glTF 3.0 is not supported"},
      {"{\"version\":\"two\"}", "", false, "is not a glTF version"},
      {"{\"version\":\"2.0\",\"minVersion\":\"2.1\"}", "", false, "minVersion 2.1 is above its version 2.0"},
      {"{\"version\":\"2.1\",\"minVersion\":\"2.1\"}", "", false, "needs a glTF 2.1 reader"},
      {"{\"version\":\"2.1\"}", "", true, ""},  // a newer minor version readable by 2.0 readers
      {"{\"version\":\"2.0\"}",
       "\"extensionsUsed\":[\"KHR_materials_pbrSpecularGlossiness\"],"
       "\"extensionsRequired\":[\"KHR_materials_pbrSpecularGlossiness\"],",
       false, "requires the extension KHR_materials_pbrSpecularGlossiness, which this reader does not apply"},
      {"{\"version\":\"2.0\"}", "\"extensionsUsed\":[\"KHR_materials_pbrSpecularGlossiness\"],", true, ""},
      {"{\"version\":\"2.0\"}",
       "\"extensionsUsed\":[\"KHR_texture_transform\",\"KHR_mesh_quantization\",\"KHR_lights_punctual\"],"
       "\"extensionsRequired\":[\"KHR_texture_transform\",\"KHR_mesh_quantization\",\"KHR_lights_punctual\"],",
       true, ""},
  };
  // docs/models.md's glTF support table names these as refused when required.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // The name goes in both lists because glTF wants a required extension to be listed as used as
  // well. The file is then sound but for the extension itself.
  for (const char* name : {"KHR_draco_mesh_compression", "EXT_meshopt_compression",
                           "KHR_materials_unlit"})
    all.push_back({"{\"version\":\"2.0\"}",
                   std::string("\"extensionsUsed\":[\"") + name + "\"],\"extensionsRequired\":[\"" + name + "\"],", false,
                   std::string("requires the extension ") + name});
  for (const Case& c : all) {
    SCOPED_TRACE(c.Asset + c.Extensions);
    Document doc;
    doc.Asset = c.Asset;
    doc.Rest = c.Extensions + kDrawnTriangle + kTriangleMesh;
    dvModelData data;
    std::string reason;
    EXPECT_EQ(Read(doc.Json(), &data, &reason), c.Loads) << reason;
    if (!c.Loads) {
      EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }
  }
}

TEST(GltfReader, DeepValuesInExtrasAreIgnoredAndElsewhereRefusedBeforeAnythingRecursesIntoThem) {
  // 4000 levels of arrays in an extras value overflowed the stack inside the
  // parsing library. Extras and unread extensions are the application's: the
  // file loads without them. Anywhere else a value nested past 64 levels is
  // refused (a valid file has no such place).
  const std::string deep = std::string(4000, '[') + std::string(4000, ']');
  // The trace and the file are both built from these two strings, so a new case needs only the
  // place where the deep value is put.
  struct Case {
    std::string Asset, Rest;
    bool Loads;
  };
  const Case cases[] = {
      {"{\"version\":\"2.0\",\"extras\":" + deep + "}", "", true},
      {"{\"version\":\"2.0\"}", "\"extensions\":{\"EXT_made_up\":{\"a\":" + deep + "}},", true},
      {"{\"version\":\"2.0\",\"copyright\":" + deep + "}", "", false},
      {"{\"version\":\"2.0\"}", "\"unknownTopLevel\":" + deep + ",", false},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.Asset = c.Asset;
    doc.Rest = c.Rest + kDrawnTriangle + kTriangleMesh;
    // The .glb holds the very same JSON, so this shows that the depth limit is kept on both ways
    // into the reader.
    for (const std::string& file : {doc.Json(), Glb(doc.Json())}) {
      // The strings are cut because the deep value is 8000 characters long. A .glb starts with
      // "glTF" and the text form with "{", so the first character tells them apart.
      SCOPED_TRACE(c.Rest.substr(0, 30) + c.Asset.substr(0, 40) + (file[0] == 'g' ? " .glb" : " .gltf"));
      dvModelData data;
      std::string reason;
      const bool loaded = Read(file, &data, &reason);
      EXPECT_EQ(loaded, c.Loads) << reason;
      if (!loaded) {
        EXPECT_NE(reason.find("nests values deeper than 64 levels"), std::string::npos) << reason;
      }
    }
  }
}

TEST(GltfReader, ANodeIsPlacedByAMatrixOrByATransformNeverBoth) {
  Document doc;
  // The matrix is the identity and would change nothing. The node is refused because both forms
  // are present, whatever their values.
  doc.Rest = std::string("\"nodes\":[{\"mesh\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"translation\":[1,0,0]}],") +
             kTriangleMesh;
  dvModelData data;
  std::string reason;
  EXPECT_FALSE(Read(doc.Json(), &data, &reason));
  EXPECT_NE(reason.find("nodes[0] has both a matrix and a translation, rotation or scale"), std::string::npos) << reason;
}

TEST(GltfReader, AnimationsSkinsMorphTargetsSamplersAndCamerasAreValidatedThoughNotDrawn) {
  // Accessor 5: key times 0, 1; 6: two translations; 7: two identity
  // matrices; 8: key times that do not rise; 9: three morphed positions.
  const std::vector<std::pair<std::string, std::vector<float>>> floats = {
      {"SCALAR", {0, 1}},
      {"VEC3", {0, 0, 0, 1, 0, 0}},
      {"MAT4", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"SCALAR", {1, 1}},
      {"VEC3", {0, 0, 1, 0, 0, 1, 0, 0, 1}}};
  // Node 1 is empty and has no mesh, which makes it fit as the target of a translation but not of
  // morph weights.
  const std::string moving = "\"nodes\":[{\"mesh\":0},{}],";
  // Builds one animation. The sampler numbers in its channels count within this animation and have
  // nothing to do with the file's texture samplers.
  auto animation = [](const std::string& channel, const std::string& sampler) {
    return "\"animations\":[{\"channels\":[" + channel + "],\"samplers\":[" + sampler + "]}],";
  };
  const std::string channel = "{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}}";
  // The floats here are accessors 5 to 9, so input 12 does not exist. Accessor 8 holds the times 1
  // and 1, which do not rise. A cubic spline needs three values for each key (in-tangent, value,
  // out-tangent), so 2 keys need 6 and accessor 6 has 2. Accessor 7 holds 2 matrices, too few for
  // 3 joints.
  ExpectRefusals(
      {
          {moving + animation("{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"translation\"}}",
                              "{\"input\":5,\"output\":6}"),
           "animations[0].channels[0].sampler is 1, not one of the file's 1 samplers of its animation"},
          {moving + animation(channel, "{\"input\":12,\"output\":6}"), "input is 12"},
          {moving + animation(channel, "{\"input\":8,\"output\":6}"), "key time 1 is not"},
          {moving + animation(channel, "{\"input\":5,\"output\":6,\"interpolation\":\"CUBICSPLINE\"}"),
           "output holds 2 values where 6 are needed"},
          {moving + animation(channel, "{\"input\":5,\"output\":5}"), "output is not of the type a translation needs"},
          {moving + animation("{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"weights\"}}",
                              "{\"input\":5,\"output\":5}"),
           "which has no morph targets"},
          {moving + animation(channel + "," + channel, "{\"input\":5,\"output\":6}"),
           "animates what an earlier channel does"},
          {"\"nodes\":[{\"mesh\":0,\"skin\":0},{}],\"skins\":[{\"joints\":[1],\"inverseBindMatrices\":6}],",
           "has no JOINTS_0 and WEIGHTS_0"},
          {"\"nodes\":[{\"mesh\":0},{},{}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":6}],",
           "skin 0 inverse bind matrices are not float MAT4"},
          {"\"nodes\":[{\"mesh\":0},{},{},{}],\"skins\":[{\"joints\":[1,2,3],\"inverseBindMatrices\":7}],",
           "has 2 inverse bind matrices for 3 joints"},
          {"\"nodes\":[{\"mesh\":0}],\"samplers\":[{\"wrapS\":\"REPEAT\"}],", "samplers[0].wrapS is not an index or count"},
          {"\"nodes\":[{\"mesh\":0}],\"samplers\":[{\"wrapS\":1234}],", "wrap 1234 is not a glTF wrap mode"},
          {"\"nodes\":[{\"mesh\":0}],\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0,\"znear\":1}}],",
           "camera 0 has a perspective glTF does not allow"},
          {"\"scenes\":[{\"nodes\":[0,0]}],\"nodes\":[{\"mesh\":0}],", "scene 0 lists node 0 twice"},
      },
      kTriangleMesh, floats);  // The same parts, sound, load; the animation becomes a clip of its one
  // channel that moves a node (the other's target only an extension knows).
  Document doc;
  doc.Floats = floats;
  // No node uses the skin or the camera; they are there to show that sound ones pass the same
  // checks. The second channel names no node and must be left out without making the file fail.
  doc.Rest = "\"nodes\":[{\"mesh\":0},{},{}],\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":7}]," +
             std::string("\"animations\":[{\"name\":\"slide\",\"channels\":[") + channel +
             ",{\"sampler\":0,\"target\":{\"path\":\"translation\"}}],\"samplers\":"
             "[{\"input\":5,\"output\":6,\"interpolation\":\"STEP\"}]}],"
             "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":1,\"znear\":0.1}}]," + kTriangleMesh;
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  ASSERT_EQ(data.Clips.size(), 1u);
  const std::vector<uint8_t>& block = data.Clips[0];
  // A clip is one block of raw bytes, so it is checked before it is read as a record. The 3 is the
  // number of nodes in this file; the names test below passes 2 for its two nodes.
  ASSERT_TRUE(dvCheckAnimationClip(block.data(), block.size(), 3, nullptr));
  const dvAnimationClip* clip = reinterpret_cast<const dvAnimationClip*>(block.data());
  EXPECT_STREQ(clip->Name, "slide");
  EXPECT_EQ(clip->NumChannels, 1u);
  EXPECT_EQ(clip->End, 1.0f);
  const dvAnimationChannel& moved = dvClipChannels(clip)[0];
  EXPECT_EQ(moved.Node, 1u);
  EXPECT_EQ(moved.Path, uint32_t(dvPathTranslation));
  const dvAnimationSampler& sampler = dvClipSamplers(clip)[moved.Sampler];
  EXPECT_EQ(sampler.Interpolation, uint32_t(dvInterpolationStep));
  float at[3];
  uint32_t cursor = 0;
  // Time 1 is the second key, so a stepped channel already gives the second translation, (1, 0,
  // 0), and not the first one held until then. The cursor starts at 0 for a first sample.
  dvSampleAnimation(clip, sampler, moved.Path, 1.0f, &cursor, at);
  EXPECT_EQ(at[0], 1.0f);
}

// A name from the file is shown whole and on one line: a clip's name (the
// viewer's --info and its window show it) and names inside reasons keep
// what follows a NUL, control characters written \uXXXX; a clip's name cut
// to its record's 63 bytes is cut at a whole character or escape.
TEST(GltfReader, NamesFromTheFileAreShownWholeWithControlCharactersEscaped) {
  const std::string x62(62, 'x');
  const struct {
    std::string Json, Shown;
  } clips[] = {
      {"Wa\\u0000lk", "Wa\\u0000lk"},
      {"two\\nlines\\u001b[31m", "two\\u000alines\\u001b[31m"},
      {"\u00fcber", "\u00fcber"},
      {std::string(70, 'a'), std::string(63, 'a')},
      {x62 + "\\u0000", x62},      // the escape would not fit whole
      {x62 + "\u00fc", x62},       // nor the two bytes of the character
      {std::string(57, 'y') + "\\u0000", std::string(57, 'y') + "\\u0000"},
  };
  for (const auto& c : clips) {
    SCOPED_TRACE(c.Json);
    Document doc;
    doc.Floats = {{"SCALAR", {0, 1}}, {"VEC3", {0, 0, 0, 1, 0, 0}}};
    doc.Rest = "\"nodes\":[{\"mesh\":0},{}],\"animations\":[{\"name\":\"" + c.Json +
               "\",\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}}],"
               "\"samplers\":[{\"input\":5,\"output\":6}]}]," + kTriangleMesh;
    dvModelData data;
    std::string reason;
    ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
    ASSERT_EQ(data.Clips.size(), 1u);
    const dvAnimationClip* clip = reinterpret_cast<const dvAnimationClip*>(data.Clips[0].data());
    // The record's name is read as a C string. A raw NUL left in it would end "Wa" early, so the
    // escaped form is what keeps the rest visible.
    EXPECT_EQ(std::string(clip->Name), c.Shown);
    EXPECT_TRUE(dvCheckAnimationClip(data.Clips[0].data(), data.Clips[0].size(), 2, nullptr));
  }
  ExpectRefusals({{std::string(kDrawnTriangle) + "\"extensionsRequired\":[\"KHR_x\\u0000y\"],",
                   "it requires the extension KHR_x\\u0000y, which this reader does not apply"}});
  // Attribute names come from the file too, and this one has a NUL in the middle. Index 99 makes
  // the reader report it, and the "x" after the NUL must still be there.
  ExpectRefusals({{kDrawnTriangle, "meshes[0].primitives[0].attributes.JOINTS_\\u0000x is 99, not one of"}},
                 "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"JOINTS_\\u0000x\":99}}]}],");
  Document version;
  version.Asset = "{\"version\":\"2.0\\u0000\\n\"}";
  version.Rest = std::string(kDrawnTriangle) + kTriangleMesh;
  dvModelData data;
  std::string reason;
  EXPECT_FALSE(Read(version.Json(), &data, &reason));
  // Compared as a whole and not by a part, so text lost after the NUL or a raw line break would
  // fail the test.
  EXPECT_EQ(reason, "asset.version \"2.0\\u0000\\u000a\" is not a glTF version");
}

TEST(GltfReader, MorphTargetsMustMatchTheirPositions) {
  const std::vector<std::pair<std::string, std::vector<float>>> floats = {
      {"VEC3", {0, 0, 1, 0, 0, 1, 0, 0, 1}}, {"VEC3", {0, 0, 1, 0, 0, 1}}};
  // Targets go inside the primitive, weights beside the list of primitives on the mesh, as glTF
  // places them. The weights text must therefore start with its own comma or be empty.
  auto mesh = [](const std::string& targets, const std::string& weights) {
    return "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"targets\":[" + targets + "]}]" +
           weights + "}],";
  };
  // Accessor 6 holds two offsets while the triangle has three positions. A target needs one for
  // each vertex, or the last vertex would have nothing to add.
  ExpectRefusals({{"", "target 0 POSITION holds 2 elements for 3 positions"}},
                 std::string(kDrawnTriangle) + mesh("{\"POSITION\":6}", ""), floats);
  ExpectRefusals({{"", "mesh 0 has 2 weights for 1 morph targets"}},
                 std::string(kDrawnTriangle) + mesh("{\"POSITION\":5}", ",\"weights\":[0,1]"), floats);
  Document doc;
  doc.Floats = floats;
  // The same mesh with three offsets and one weight loads, so the two refusals above come from the
  // counts and not from the use of morph targets as such.
  doc.Rest = std::string(kDrawnTriangle) + mesh("{\"POSITION\":5}", ",\"weights\":[0.5]");
  dvModelData data;
  std::string reason;
  EXPECT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
}

namespace {

// A sink that counts the meshes it gives memory to.
struct CountingSink {
  std::vector<dvCModelVertex> Vertices;
  std::vector<uint32_t> Indices;
  // The proof of order: it stays 0 if a refusal comes before the reader has asked for memory for
  // any mesh.
  int Taken = 0;
};

// Hands out the storage of the sink's own vectors. They are reused for each mesh, so a mesh's
// memory is good only until the next call; that is enough for a test that counts calls and does
// not read the vertices afterwards. Setting narrow to false goes with the 32-bit index storage.
bool TakeCounted(void* context, uint32_t numVertices, uint32_t numIndices, bool, dvCModelVertex** vertices,
                 void** indices, bool* narrow) {
  CountingSink* sink = static_cast<CountingSink*>(context);
  sink->Taken++;
  sink->Vertices.resize(numVertices);
  sink->Indices.resize(numIndices);
  *vertices = sink->Vertices.data();
  *indices = sink->Indices.data();
  *narrow = false;
  return true;
}

}  // namespace

// A position that is finite in the file but overflows once placed (by its
// node, its joints or its rest morph) is refused before the first mesh's
// memory is taken; one that is merely huge loads. Each case puts 1e10 in
// vertex 1's x; the second mesh (positions fine) is drawn first, so memory
// taken for it would show.
TEST(GltfReader, PositionsThatOverflowOncePlacedAreRefusedBeforeAnyMemoryIsTaken) {
  // The largest float is about 3.4e38. A scale of 1e30 on x = 1e10 gives 1e40, and so do two
  // nested scales of 1e20 and 1e10 or a morph offset of 1e10 with weight 1e30. A scale of 3e28
  // gives 3e38, which still fits, so the check must not refuse by size alone. The nodes given here
  // are numbered from 1, since node 0 draws the second mesh.
  const struct {
    const char* Name;
    std::string Nodes, Skins, Targets;
    bool Loads;
  } cases[] = {
      {"a node's scale", "{\"mesh\":0,\"scale\":[1e30,1,1]}", "", "", false},
      {"a parent's scale", "{\"children\":[2],\"scale\":[1e20,1,1]},{\"mesh\":0,\"scale\":[1e10,1,1]}", "", "",
       false},
      {"a joint's scale", "{\"mesh\":0,\"skin\":0},{\"scale\":[1e30,1,1]}", "\"skins\":[{\"joints\":[2]}],", "",
       false},
      {"a morph target at rest", "{\"mesh\":0,\"weights\":[1e30]}", "", ",\"targets\":[{\"POSITION\":5}]", false},
      {"huge, still finite", "{\"mesh\":0,\"scale\":[3e28,1,1]}", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Document doc;
    doc.Positions = {0, 0, 0, 1e10f, 0, 0, 0, 1, 0};
    // Each vertex hangs wholly on joint 0, so in the skinned case the joint's scale reaches the
    // position at full strength.
    doc.Weights0 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Accessor 5 is the morph offset, large only at vertex 1, and accessor 6 holds the plain
    // positions of the second mesh.
    doc.Floats = {{"VEC3", {0, 0, 0, 1e10f, 0, 0, 0, 0, 0}}, {"VEC3", {0, 0, 0, 1, 0, 0, 0, 1, 0}}};
    // The joint attributes are named only when the case has a skin, so the others test their own
    // cause of overflow without skinning.
    const std::string skin = c.Skins.empty() ? "" : ",\"JOINTS_0\":1,\"WEIGHTS_0\":2";
    doc.Rest = "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"mesh\":1}," + c.Nodes + "]," + c.Skins +
               "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0" + skin + "}" + c.Targets +
               "}]},{\"primitives\":[{\"attributes\":{\"POSITION\":6}}]}],";
    const std::string json = doc.Json();
    CountingSink counted;
    const dvModelSink sink = {&TakeCounted, &counted};
    dvModelData data;
    std::string reason;
    Fetched fetched;
    // Calls the reader directly, because Read has no parameter for a sink.
    const bool loaded = dvReadGltf(reinterpret_cast<const uint8_t*>(json.data()), json.size(), &Fetch, &fetched,
                                   &data, &reason, &sink, dvPoseIfAnimated);
    EXPECT_EQ(loaded, c.Loads) << reason;
    if (c.Loads) {
      // One call for each of the two meshes, which shows that the sink is really used when the
      // file loads. Without this the 0 below would prove little.
      EXPECT_EQ(counted.Taken, 2);
      continue;
    }
    EXPECT_EQ(reason, "mesh 0 primitive 0 position 1 is not finite once placed");
    EXPECT_EQ(counted.Taken, 0);
  }
}

TEST(GltfReader, SparseAccessorsAreReadOverTheirBaseOrOverZeros) {
  Document doc;
  uint16_t index = 2;
  const float value[3] = {0, 5, 0};
  // With no Floats these are views 5 and 6: the index of the element to replace, then its new
  // value. The short takes 2 bytes, and Json pads before the value.
  doc.RawViews = {std::string(reinterpret_cast<const char*>(&index), 2),
                  std::string(reinterpret_cast<const char*>(value), 12)};
  const std::string sparse =
      "\"sparse\":{\"count\":1,\"indices\":{\"bufferView\":5,\"componentType\":5123},"
      "\"values\":{\"bufferView\":6}}}";
  // Accessor 5 lays the sparse value over the triangle's positions in view 0. Accessor 6 names no
  // view, so its other elements are zeros. The shared text ends in three braces that close the
  // values, the sparse part and the accessor.
  doc.MoreAccessors = ",{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"," + sparse +
                      ",{\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"," + sparse;
  doc.Rest = "\"nodes\":[{\"mesh\":0},{\"mesh\":1,\"translation\":[0,0,2]}],"
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":5}}]},"
             "{\"primitives\":[{\"attributes\":{\"POSITION\":6}}]}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  ASSERT_EQ(data.Meshes.size(), 2u);
  // Element 2 becomes (0, 5, 0) in both. The second mesh is moved by 2 along z, so its two
  // untouched vertices, zeros in the accessor, show as (0, 0, 2).
  const float expected[2][3][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 5, 0}}, {{0, 0, 2}, {0, 0, 2}, {0, 5, 2}}};
  for (size_t m = 0; m < 2; ++m)
    for (size_t v = 0; v < 3; ++v)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(data.Meshes[m].Vertices[v].Position[c], expected[m][v][c]) << m << v << c;

  // Indices that do not rise, or reach past the elements, are refused.
  for (uint16_t bad : {uint16_t(3), uint16_t(70)}) {
    // The 3 only marks the case and never reaches the file: it stands for indices 1, 1, which do
    // not rise. The other case writes 1, 70 for an accessor of 3 elements.
    uint16_t indices[2] = {1, bad == 3 ? uint16_t(1) : bad};
    doc.RawViews[0] = std::string(reinterpret_cast<const char*>(indices), 4);
    // Two indices need two values, so the view is doubled. With one value the file would be
    // refused for its size and not for its indices.
    doc.RawViews[1] = std::string(reinterpret_cast<const char*>(value), 12) + std::string(reinterpret_cast<const char*>(value), 12);
    std::string twice = doc.MoreAccessors;
    // The text searched for is 10 characters long and is found only in the sparse parts, since the
    // accessors themselves have a count of 3. Once replaced it no longer matches, so the search
    // moves on.
    for (size_t at = twice.find("\"count\":1,"); at != std::string::npos; at = twice.find("\"count\":1,", at))
      twice.replace(at, 10, "\"count\":2,");
    // The change goes into a copy, so doc keeps its count of 1 and the next pass starts from the
    // same text.
    Document bent = doc;
    bent.MoreAccessors = twice;
    EXPECT_FALSE(Read(bent.Json(), &data, &reason));
    EXPECT_NE(reason.find(bad == 3 ? "not above the one before" : "beyond its elements"), std::string::npos) << reason;
  }
}

TEST(GltfReader, WithoutNormalsEveryTriangleIsFlatAndEachTextureKeepsItsOwnSetAndTransform) {
  // Two triangles over the same three vertices, front and back: shared
  // smooth normals would cancel out. The file's tangents lie along the
  // normal, which no tangent of a flat triangle in the z = 0 plane can.
  Document doc;
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 1};
  // Two Floats come first, so this is view 7, and the accessor added below, which reads it, is
  // number 7 as well.
  doc.RawViews = {std::string(reinterpret_cast<const char*>(indices), 12)};
  doc.Floats = {{"VEC2", {0, 0, 1, 0, 0, 1}},                      // accessor 5: TEXCOORD_1 (and TEXCOORD_0:
                {"VEC4", {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}}};  // sets start at 0); accessor 6: TANGENT
  doc.MoreAccessors = ",{\"bufferView\":7,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"}";
  doc.Rest = std::string(kDrawnTriangle) +
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":5,\"TEXCOORD_1\":5,\"TANGENT\":6},\"indices\":7,"
             "\"material\":0}]}],\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0,"
             "\"extensions\":{\"KHR_texture_transform\":{\"offset\":[0.5,0],\"rotation\":1.5707963,"
             "\"scale\":[2,3],\"texCoord\":1}}}},\"normalTexture\":{\"index\":0,\"extensions\":"
             "{\"KHR_texture_transform\":{\"offset\":[0.25,0.75]}}}}],\"textures\":[{\"source\":0}],"
             "\"images\":[{\"uri\":\"a.png\"}],";
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  // One vertex for each of the 6 indices: the triangles need opposite normals, so they cannot
  // share corners.
  ASSERT_EQ(data.NumVertices, 6u);
  const std::vector<dvCModelVertex>& v = data.Meshes[0].Vertices;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(v[i].Normal[2], i < 3 ? 1.0f : -1.0f, 1e-6) << i;
    // The file's tangents are (0, 0, 1). A z of 0 shows that new ones were worked out to go with
    // the flat normals.
    EXPECT_NEAR(v[i].Tangent[2], 0.0f, 1e-6) << i;
    // The file's sets as they are: each texture transforms its own as it is drawn.
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    // Vertices come out in index order, so vertex i is the file's vertex indices[i]: output vertex
    // 4 is the file's vertex 2.
    const uint16_t corner = indices[i];
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(v[i].TexCoord0[c], uv[corner][c]) << i;
      EXPECT_EQ(v[i].TexCoord1[c], uv[corner][c]) << i;
    }
  }
  // The base colour reads TEXCOORD_1 (its transform's texCoord) through
  // u' = 3 v + 0.5, v' = -2 u: scaled, then turned a quarter, then moved;
  // the normal texture reads TEXCOORD_0 moved by its own offset.
  ASSERT_EQ(data.Materials.size(), 1u);
  const dvModelMaterialData& material = data.Materials[0];
  // One bit for each texture slot that reads the second set. The normal texture's bit must stay
  // clear, as its transform names no set of its own.
  EXPECT_EQ(material.SecondUv, 1u << dvSlotBaseColour);
  // Six numbers as two rows, u' = a u + b v + c and then the same for v'. For the base colour (1,
  // 0) goes to (0.5, -2) and (0, 1) to (3.5, 0).
  const float base[6] = {0, 3, 0.5f, -2, 0, 0}, normal[6] = {1, 0, 0.25f, 0, 1, 0.75f};
  for (int k = 0; k < 6; ++k) {
    EXPECT_NEAR(material.Slots[dvSlotBaseColour].Transform[k], base[k], 1e-5) << k;
    EXPECT_NEAR(material.Slots[dvSlotNormal].Transform[k], normal[k], 1e-6) << k;
  }
  // The set the transform names must be there.
  doc.Rest.replace(doc.Rest.find("\"TEXCOORD_1\":5,"), 15, "");
  // The transform still asks for set 1, but the mesh no longer has it. The reader must refuse and
  // not fall back to set 0.
  EXPECT_FALSE(Read(doc.Json(), &data, &reason));
  EXPECT_NE(reason.find("has no TEXCOORD_1, which material 0 baseColorTexture is read with"), std::string::npos)
      << reason;
}

TEST(GltfReader, WindowsDeviceNamesAreNoFileNames) {
  // Device names count in any letter case, in any folder and with any extension, even with a space
  // before the dot. The match is on the whole stem, though: "console" and "nully" only begin like
  // one, and "com10" has one digit too many.
  const struct {
    const char* Name;
    bool Clean;
  } cases[] = {{"CON", false}, {"nul", false}, {"COM1.bin", false}, {"sub/lpt9.png", false}, {"aux .txt", false},
               {"CONOUT$", false}, {"console.bin", true}, {"com10.bin", true}, {"sub/nully.png", true}};
  for (const auto& c : cases) {
    std::string clean;
    EXPECT_EQ(dvCleanRelativeName(c.Name, &clean), c.Clean) << c.Name;
  }
}

TEST(GltfReader, AMaterialKeepsItsAlphaModeSidesEmittedLightAndTheBaseTexturesSampler) {
  struct Case {
    const char* Material;  // the JSON of material 0, whose base colour texture 0 has sampler 0
    const char* Sampler;
    uint8_t Alpha;
    float Cutoff;
    bool DoubleSided;
    float Green;  // emitted
    uint32_t WrapS, WrapT;
    int32_t MinFilter, MagFilter;
  };
  // The first case leaves everything out and so pins the defaults; -1 means that the file gave no
  // filter. The numbers for wrapping and filtering are expected back just as the file wrote them.
  const Case cases[] = {
      {"{}", "{}", dvAlphaOpaque, 0.5f, false, 0, 10497, 10497, -1, -1},  // glTF's defaults
      {"{\"alphaMode\":\"MASK\",\"alphaCutoff\":0.25,\"doubleSided\":true}",
       "{\"wrapS\":33071,\"wrapT\":33648,\"magFilter\":9728,\"minFilter\":9986}", dvAlphaMask, 0.25f, true, 0, 33071,
       33648, 9986, 9728},
      {"{\"alphaMode\":\"BLEND\",\"emissiveFactor\":[0,0.5,0]}", "{\"wrapT\":33071}", dvAlphaBlend, 0.5f, false, 0.5f,
       10497, 33071, -1, -1},
  };
  for (const Case& c : cases) {
    std::string material = c.Material;
    // The texture is put in right after the opening brace, so that each material uses sampler 0.
    // The comma is needed only when other members follow, and "{}", two characters long, has none.
    material.insert(1, std::string("\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}") +
                           (material.size() > 2 ? "," : ""));
    Document doc;
    doc.Floats = {{"VEC2", {0, 0, 1, 0, 0, 1}}};  // accessor 5: TEXCOORD_0
    doc.Rest = std::string(kDrawnTriangle) +
               "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":5},\"material\":0}]}],"
               "\"materials\":[" + material + "],\"textures\":[{\"source\":0,\"sampler\":0}],"
               "\"samplers\":[" + c.Sampler + "],\"images\":[{\"uri\":\"a.png\"}],";
    dvModelData data;
    std::string reason;
    ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << c.Material << ": " << reason;
    ASSERT_EQ(data.Materials.size(), 1u);
    const dvModelMaterialData& m = data.Materials[0];
    EXPECT_EQ(m.Alpha, c.Alpha) << c.Material;
    EXPECT_EQ(m.AlphaCutoff, c.Cutoff) << c.Material;
    EXPECT_EQ(m.DoubleSided, c.DoubleSided) << c.Material;
    EXPECT_EQ(m.Emissive[1], c.Green) << c.Material;
    EXPECT_EQ(m.WrapS, c.WrapS) << c.Sampler;
    EXPECT_EQ(m.WrapT, c.WrapT) << c.Sampler;
    EXPECT_EQ(m.MinFilter, c.MinFilter) << c.Sampler;
    EXPECT_EQ(m.MagFilter, c.MagFilter) << c.Sampler;
  }
}

// KHR_lights_punctual: a light takes its node's world place and -Z, only
// nodes of the default scene place lights, a spot's cone is clamped with a
// warning, and values the extension forbids are refused with their path.
TEST(GltfReader, LightsTakeTheirNodesPlaceAndBadOnesAreRefusedOrClamped) {
  const std::string ext = "\"extensionsUsed\":[\"KHR_lights_punctual\"],";
  auto lights = [](const std::string& list) {
    return "\"extensions\":{\"KHR_lights_punctual\":{\"lights\":[" + list + "]}},";
  };
  // Starts with a comma, since it is added after a node's other members. Node 4 has no others, so
  // the test cuts the comma off with substr(1).
  auto on = [](int light) {
    return ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(light) + "}}";
  };
  Document doc;
  // Nodes 2 and 3 are children of node 1 and so belong to the scene and take on its place and
  // scale. Node 4 is not reached from the scene, so its light must not appear.
  doc.Rest = ext +
             lights("{\"type\":\"point\",\"color\":[1,0.5,0.25],\"intensity\":20,\"range\":5,\"name\":\"lamp\"},"
                    "{\"type\":\"spot\",\"spot\":{\"innerConeAngle\":2.0,\"outerConeAngle\":1.7}},"
                    "{\"type\":\"directional\"},{\"type\":\"point\"}") +
             "\"scenes\":[{\"nodes\":[0,1]}],\"nodes\":[{\"mesh\":0},"
             "{\"translation\":[1,2,3],\"scale\":[2,2,2],\"children\":[2,3]" + on(0) + "},"
             "{\"translation\":[0,0,1],\"rotation\":[-0.7071068,0,0,0.7071068]" + on(1) + "},"
             "{\"rotation\":[0,0.7071068,0,0.7071068]" + on(2) + "},{" + on(3).substr(1) + "}]," + kTriangleMesh;
  dvModelData data;
  std::string reason;
  ASSERT_TRUE(Read(doc.Json(), &data, &reason)) << reason;
  ASSERT_EQ(data.Lights.size(), 3u);  // node 4 is in no scene
  const dvModelLightData& lamp = data.Lights[0];
  EXPECT_EQ(lamp.Name, "lamp");
  // The three checks of Type pin the numbering: 0 for directional, 1 for point, 2 for spot.
  EXPECT_EQ(lamp.Type, 1u);
  EXPECT_EQ(lamp.Colour[2], 0.25f);
  EXPECT_EQ(lamp.Intensity, 20.0f);
  EXPECT_EQ(lamp.Range, 5.0f);
  EXPECT_EQ(lamp.Position[2], 3.0f);
  EXPECT_NEAR(lamp.Direction[2], -1.0f, 1e-6);  // scaled, still unit
  const dvModelLightData& spot = data.Lights[1];
  EXPECT_EQ(spot.Type, 2u);
  EXPECT_NEAR(spot.Position[0], 1.0f, 1e-5);  // (0, 0, 1) scaled by 2 from (1, 2, 3)
  EXPECT_NEAR(spot.Position[2], 5.0f, 1e-5);
  EXPECT_NEAR(spot.Direction[1], -1.0f, 1e-5);  // turned -90 degrees about X: -Z looks down
  // The file gives angles in radians and the data holds degrees. 1.7 is about 97.4 degrees and 2.0
  // about 114.6, both above 90, so both cones end at 90 with a single warning for the light.
  EXPECT_EQ(spot.OuterCone, 90.0f);
  EXPECT_EQ(spot.InnerCone, 90.0f);
  ASSERT_EQ(data.Warnings.size(), 1u);
  EXPECT_NE(data.Warnings[0].find("light 1 has a cone of 114.592 to 97.4028 degrees, clamped to 90 to 90"),
            std::string::npos)
      << data.Warnings[0];
  const dvModelLightData& sun = data.Lights[2];
  EXPECT_EQ(sun.Type, 0u);
  // The file gives this light no intensity, so this is the default, 1.
  EXPECT_EQ(sun.Intensity, 1.0f);
  EXPECT_NEAR(sun.Direction[0], -1.0f, 1e-5);  // turned 90 degrees about Y: -Z becomes -X

  // A node that uses light 0, so the light under test is one the scene would place. The last two
  // cases need their own nodes, because there it is the reference that is wrong: an index past the
  // list, then no list at all.
  const std::string node = "\"nodes\":[{\"mesh\":0" + on(0) + "}],";
  ExpectRefusals({
      {ext + lights("{\"type\":\"point\",\"range\":-2}") + node,
       "extensions.KHR_lights_punctual.lights[0].range -2 is not above 0"},
      {ext + lights("{\"type\":\"point\",\"range\":0}") + node, "lights[0].range 0 is not above 0"},
      {ext + lights("{\"type\":\"area\"}") + node, "lights[0].type is not \"directional\", \"point\" or \"spot\""},
      {ext + lights("{\"type\":\"point\",\"intensity\":-1}") + node, "lights[0].intensity is not a number of 0 or more"},
      {ext + lights("{\"type\":\"point\",\"color\":[1,2,0]}") + node, "lights[0].color[1] is not a number from 0 to 1"},
      {ext + lights("{\"type\":\"spot\"}") + node, "lights[0].spot is missing for a spot light"},
      {ext + lights("{\"type\":\"point\"}") + "\"nodes\":[{\"mesh\":0" + on(1) + "}],",
       "nodes[0].extensions.KHR_lights_punctual.light is 1, not one of the file's 1 lights"},
      {ext + "\"nodes\":[{\"mesh\":0" + on(0) + "}],",
       "nodes[0].extensions.KHR_lights_punctual.light is 0, but the file has no lights"},
  });
}
