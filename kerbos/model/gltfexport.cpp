/*
 * Builds a glTF scene in memory and serialises it to binary form. Geometry is stored just twice,
 * as a unit sphere and a unit cylinder in buffer 0; drawn parts are nodes that place one of these
 * with their own transform. BuildGlb adds the two shapes first, then a MeshTable for each hands
 * out one mesh per colour over the shared accessors while the nodes are appended. Items refer to
 * each other by index into the model's vectors, so entries are appended and must keep their place.
 * ExportGlb writes the resulting bytes to a path.
 */
#include "kerbos/model/gltfexport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include <tiny_gltf.h>

#include "kerbos/model/cformat.h"
#include "kerbos/model/modelview.h"
#include "platform/file/atomicfile.h"

namespace kerbos::model {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The 16-bit indices bound these counts: the sphere has (16 + 1) * (24 + 1) = 425 vertices, and a
// finer division must not pass 65535.
constexpr int kSphereSlices = 24;
constexpr int kSphereStacks = 16;
constexpr int kCylinderSlices = 20;

struct MeshData {
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint16_t> indices;
};

// The unit sphere about the origin.
MeshData UnitSphere() {
    MeshData mesh;
    // Both loops include their end value: the last slice repeats the first one's position and each
    // pole is a whole row. All rows then have 25 vertices, and v() below can find an index by
    // multiplication.
    for (int stack = 0; stack <= kSphereStacks; ++stack) {
        const double theta = kPi * stack / kSphereStacks;
        for (int slice = 0; slice <= kSphereSlices; ++slice) {
            const double phi = 2.0 * kPi * slice / kSphereSlices;
            const float n[3] = {static_cast<float>(std::sin(theta) * std::cos(phi)),
                                static_cast<float>(std::cos(theta)),
                                static_cast<float>(std::sin(theta) * std::sin(phi))};
            mesh.positions.insert(mesh.positions.end(), n, n + 3);
            mesh.normals.insert(mesh.normals.end(), n, n + 3);
        }
    }
    const int row = kSphereSlices + 1;
    for (int stack = 0; stack < kSphereStacks; ++stack)
        for (int slice = 0; slice < kSphereSlices; ++slice) {
            const auto v = [&](int s, int t) { return static_cast<std::uint16_t>(s * row + t); };
            // Two triangles per patch, counter-clockwise seen from outside, which glTF takes as
            // the front face. Stack 0, slice 0 gives 0, 1, 25 and 1, 26, 25.
            const std::uint16_t quad[6] = {v(stack, slice),     v(stack, slice + 1),     v(stack + 1, slice),
                                           v(stack, slice + 1), v(stack + 1, slice + 1), v(stack + 1, slice)};
            mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
        }
    return mesh;
}

// The open cylinder of radius 1 and height 1 along y, centred on the origin.
MeshData UnitCylinder() {
    MeshData mesh;
    // The lower ring comes first, then the upper, each of 21 vertices because the seam is
    // repeated. Vertex slice + 21 thus lies straight above vertex slice.
    for (int end = 0; end < 2; ++end)
        for (int slice = 0; slice <= kCylinderSlices; ++slice) {
            const double phi = 2.0 * kPi * slice / kCylinderSlices;
            const float x = static_cast<float>(std::cos(phi));
            const float z = static_cast<float>(std::sin(phi));
            const float p[3] = {x, end == 0 ? -0.5f : 0.5f, z};
            const float n[3] = {x, 0.0f, z};
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
            mesh.normals.insert(mesh.normals.end(), n, n + 3);
        }
    const int row = kCylinderSlices + 1;
    for (int slice = 0; slice < kCylinderSlices; ++slice) {
        const auto b = static_cast<std::uint16_t>(slice);
        const auto t = static_cast<std::uint16_t>(slice + row);
        const std::uint16_t quad[6] = {b,
                                       t,
                                       static_cast<std::uint16_t>(b + 1),
                                       static_cast<std::uint16_t>(b + 1),
                                       t,
                                       static_cast<std::uint16_t>(t + 1)};
        mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
    }
    return mesh;
}

// Appends bytes to the single buffer, 4-byte aligned, and returns a view of them.
int AddView(tinygltf::Model& model, const void* data, std::size_t bytes, int target) {
    // The model must already have its first buffer. Padding comes before the offset is taken, so
    // that the view starts on a multiple of 4: with 10 bytes in the buffer, two zeros are added
    // and the view begins at 12.
    std::vector<unsigned char>& buffer = model.buffers[0].data;
    while (buffer.size() % 4) buffer.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buffer.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* first = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), first, first + bytes);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size()) - 1;
}

// The attributes of one shape: the accessor numbers of positions, normals and indices.
struct Shape {
    int positions;
    int normals;
    int indices;
};

Shape AddShape(tinygltf::Model& model, const MeshData& mesh) {
    Shape shape{};
    const std::size_t count = mesh.positions.size() / 3;
    tinygltf::Accessor positions;
    positions.bufferView = AddView(model, mesh.positions.data(), mesh.positions.size() * sizeof(float),
                                   TINYGLTF_TARGET_ARRAY_BUFFER);
    positions.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    positions.count = count;
    positions.type = TINYGLTF_TYPE_VEC3;
    // glTF requires bounds on a POSITION accessor. They start reversed so that the first vertex
    // sets both, and they are taken from the stored floats, so they match the data exactly.
    positions.minValues = {1e30, 1e30, 1e30};
    positions.maxValues = {-1e30, -1e30, -1e30};
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            const double value = mesh.positions[3 * i + static_cast<std::size_t>(k)];
            positions.minValues[static_cast<std::size_t>(k)] =
                std::min(positions.minValues[static_cast<std::size_t>(k)], value);
            positions.maxValues[static_cast<std::size_t>(k)] =
                std::max(positions.maxValues[static_cast<std::size_t>(k)], value);
        }
    model.accessors.push_back(positions);
    shape.positions = static_cast<int>(model.accessors.size()) - 1;

    tinygltf::Accessor normals;
    normals.bufferView = AddView(model, mesh.normals.data(), mesh.normals.size() * sizeof(float),
                                 TINYGLTF_TARGET_ARRAY_BUFFER);
    normals.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    normals.count = count;
    normals.type = TINYGLTF_TYPE_VEC3;
    model.accessors.push_back(normals);
    shape.normals = static_cast<int>(model.accessors.size()) - 1;

    tinygltf::Accessor indices;
    indices.bufferView = AddView(model, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint16_t),
                                 TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    indices.count = mesh.indices.size();
    indices.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(indices);
    shape.indices = static_cast<int>(model.accessors.size()) - 1;
    return shape;
}

// One mesh per shape and colour, made on first use.
class MeshTable {
public:
    MeshTable(tinygltf::Model& model, Shape shape, const char* name) : m_Model(model), m_Shape(shape), m_Name(name) {}

    // The full 32-bit colour value is the key, and a repeated colour adds nothing to the model. A
    // new one adds a material and a mesh that points at the shared accessors, so no vertices are
    // copied. Red, 0x000000FF, in the atom table is named "atom 0000FF".
    int For(colour c) {
        const auto found = m_Meshes.find(c.Value());
        if (found != m_Meshes.end()) return found->second;
        tinygltf::Material material;
        material.name = m_Name + CFormat(" %06X", c.Value());
        material.pbrMetallicRoughness.baseColorFactor = {c.NormalisedRed(), c.NormalisedGreen(), c.NormalisedBlue(),
                                                         1.0};
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 0.5;
        m_Model.materials.push_back(material);
        tinygltf::Primitive primitive;
        primitive.attributes["POSITION"] = m_Shape.positions;
        primitive.attributes["NORMAL"] = m_Shape.normals;
        primitive.indices = m_Shape.indices;
        primitive.material = static_cast<int>(m_Model.materials.size()) - 1;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        tinygltf::Mesh mesh;
        mesh.name = material.name;
        mesh.primitives.push_back(primitive);
        m_Model.meshes.push_back(mesh);
        const int index = static_cast<int>(m_Model.meshes.size()) - 1;
        m_Meshes[c.Value()] = index;
        return index;
    }

private:
    tinygltf::Model& m_Model;
    Shape m_Shape;
    std::string m_Name;
    std::map<std::uint32_t, int> m_Meshes;
};

// The unit quaternion (x, y, z, w) that turns the y axis onto the direction d.
std::vector<double> RotationFromY(const vector3D& d) {
    vector3D u = d;
    ~u;
    const vector3D y(0, 1, 0);
    const double c = y * u;
    // For a direction along -y the cross product and 1 + c both vanish and give no axis, so a
    // fixed one perpendicular to y is taken.
    if (c < -1.0 + 1e-12) return {1.0, 0.0, 0.0, 0.0};  // half a turn about x
    // The cross product as vector part and 1 + cosine as scalar part, once normalised, are the
    // half-angle quaternion. For d along +x the axis is (0, 0, -1) and w is 1, giving (0, 0,
    // -0.707, 0.707). A zero d stays zero and ends as the identity.
    vector3D axis = y ^ u;
    const double w = 1.0 + c;
    const double norm = std::sqrt(axis * axis + w * w);
    if (!(norm > 0.0)) return {0.0, 0.0, 0.0, 1.0};
    return {axis.x / norm, axis.y / norm, axis.z / norm, w / norm};
}

// Fits the unit cylinder between p and q and returns the new node's number. glTF scales first,
// then rotates, then translates, so the length goes on y before the turn. From (0, 0, 0) to (2, 0,
// 0) the translation is (1, 0, 0) and the y scale 2.
int AddCylinderNode(tinygltf::Model& model, int mesh, const std::string& name, const vector3D& p, const vector3D& q,
                    double radius) {
    tinygltf::Node node;
    node.name = name;
    node.mesh = mesh;
    const vector3D mid = 0.5 * (p + q);
    node.translation = {mid.x, mid.y, mid.z};
    node.rotation = RotationFromY(q - p);
    node.scale = {radius, (q - p).Length(), radius};
    model.nodes.push_back(node);
    return static_cast<int>(model.nodes.size()) - 1;
}

// The column-major matrix that takes the unit sphere onto the atom's displacement ellipsoid:
// column i is axis i times magnitude i (the third axis turned round when the three would make
// a left-handed set, which leaves the ellipsoid as it is).
std::vector<double> EllipsoidMatrix(const modelAtom& atom) {
    vector3D axes[3] = {atom.axes[0], atom.axes[1], atom.axes[2]};
    // The triple product is negative for a left-handed set, such as -1 for x, y, -z. Left so, the
    // matrix would mirror the sphere and reverse its triangles.
    if (((axes[0] ^ axes[1]) * axes[2]) < 0.0) axes[2] = -axes[2];
    std::vector<double> m(16, 0.0);
    for (int i = 0; i < 3; ++i) {
        const vector3D column = atom.magnitudes[i] * axes[i];
        m[static_cast<std::size_t>(4 * i)] = column.x;
        m[static_cast<std::size_t>(4 * i + 1)] = column.y;
        m[static_cast<std::size_t>(4 * i + 2)] = column.z;
    }
    // Column 3 is the translation. Elements 3, 7 and 11 stay zero, so the bottom row is 0 0 0 1,
    // as glTF needs.
    m[12] = atom.position.x;
    m[13] = atom.position.y;
    m[14] = atom.position.z;
    m[15] = 1.0;
    return m;
}

// A zero magnitude would flatten the sphere and make the matrix singular. NaN fails too, and
// BuildGlb then draws a plain sphere.
bool HasEllipsoid(const modelAtom& atom) {
    return atom.magnitudes[0] > 0.0 && atom.magnitudes[1] > 0.0 && atom.magnitudes[2] > 0.0;
}

}  // namespace

std::string BuildGlb(const CModelView& view, bool ellipsoids) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = "kerbos";
    // AddView writes into buffers[0], so this must come before the first AddShape.
    model.buffers.emplace_back();

    const Shape sphere = AddShape(model, UnitSphere());
    const Shape cylinder = AddShape(model, UnitCylinder());
    MeshTable atomMeshes(model, sphere, "atom");
    MeshTable cylinderMeshes(model, cylinder, "bond");

    tinygltf::Node root;
    root.name = view.GetTitle().empty() ? std::string("crystal") : view.GetTitle();
    std::vector<int> children;

    for (const modelAtom& atom : view.GetAtoms()) {
        tinygltf::Node node;
        node.name = atom.label;
        node.mesh = atomMeshes.For(atom.atomColour);
        if (ellipsoids && HasEllipsoid(atom)) {
            // A glTF node may carry a matrix or separate translation and scale, not both.
            node.matrix = EllipsoidMatrix(atom);
        } else {
            const double r = atom.displayRadius > 0.0 ? atom.displayRadius : 0.1;
            node.translation = {atom.position.x, atom.position.y, atom.position.z};
            node.scale = {r, r, r};
        }
        model.nodes.push_back(node);
        children.push_back(static_cast<int>(model.nodes.size()) - 1);
    }
    for (const modelBond& bond : view.GetBonds()) {
        // Skips bonds of zero length, which have no direction, and NaN lengths as well.
        if (!(bond.GetLength() > 0.0)) continue;
        const std::string title = CFormat("%s [%g]", bond.label.c_str(), bond.GetLength());
        children.push_back(AddCylinderNode(model, cylinderMeshes.For(view.GetBondColour()), title, bond.startPoint,
                                           bond.endPoint, kGltfBondRadius));
    }
    if (view.GetDrawCell() && view.GetModel()) {
        // Pairs of indices into cell.corners. The two corners of a pair differ by one cell vector,
        // and each vector has four edges: {1, 5} runs from a to a + b, one of the four along b.
        static constexpr int kEdges[12][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 5}, {1, 4}, {3, 4},
                                              {3, 7}, {4, 6}, {5, 6}, {2, 7}, {2, 5}, {6, 7}};
        const drawUnitCell cell = view.GetModel()->GetUnitCell();
        const int grey = cylinderMeshes.For(colour(127, 127, 127));
        for (int n = 0; n < 12; ++n)
            children.push_back(AddCylinderNode(model, grey, CFormat("E%d", n + 1), cell.corners[kEdges[n][0]],
                                               cell.corners[kEdges[n][1]], kGltfEdgeRadius));
    }
    root.children = children;
    // The root is pushed after its children, so their numbers are known and its own is the last.
    model.nodes.push_back(root);
    tinygltf::Scene scene;
    scene.name = root.name;
    scene.nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The flags ask for no pretty printing and for the binary container, which carries the
    // buffer's bytes in its own chunk.
    writer.WriteGltfSceneToStream(&model, out, false, true);
    return out.str();
}

bool ExportGlb(const CModelView& view, const std::string& path, bool ellipsoids, std::string& error) {
    if (path.empty()) {
        error = "no path given";
        return false;
    }
    // An empty message means success, so a successful write also clears an old text in error.
    error = platform::file::WriteFileAtomically(path, BuildGlb(view, ellipsoids));
    return error.empty();
}

}  // namespace kerbos::model
