/*
 * Exports a two-atom crystal as binary glTF and checks the scene graph after tinygltf has loaded
 * the file back. The fixture chains crystal, structure model and view, so an expected number can
 * be traced from a fractional coordinate to a node's transform. One pass looks at spheres, the
 * bond and the cell edges, another at displacement ellipsoids, and the last at a scene without its
 * cell and at a path that cannot be written.
 */
#include "kerbos/model/gltfexport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "kerbos/model/model_fixtures.h"
#include "kerbos/model/modelview.h"
#include "kerbos/structure/crystal.h"

namespace {

namespace fs = std::filesystem;
using model_test::MakeCrystal;

class GltfExportTest : public ::testing::Test {
protected:
    // The environment must point at the empty registry before the view is constructed, because a
    // view reads its settings then. That is why m_View is a pointer filled in here and not a plain
    // member, which would be built before this body runs.
    GltfExportTest() {
        std::string templ = (fs::temp_directory_path() / "kerbos-gltf-XXXXXX").string();
        if (mkdtemp(templ.data())) m_Dir = templ;
        setenv("KERBOS_REGISTRY_DIR", m_Dir.c_str(), 1);
        unsetenv("KERBOS_USER_REGISTRY");
        unsetenv("KERBOS_MACHINE_REGISTRY");
        const double cell[6] = {10, 10, 10, 90, 90, 90};
        MakeCrystal(m_Crystal, cell, {{"Si1", 0.1, 0.5, 0.5, 1.0}, {"O2", 0.261, 0.5, 0.5, 1.0}});
        m_Crystal.SetTitle("Two atoms");
        // The temporary array lives until the end of the full statement, long enough for the call
        // to read the six values.
        m_Crystal.SetUaniso("Si1", std::array<double, 6>{0.04, 0.01, 0.0225, 0, 0, 0}.data(), 0);
        m_Crystal.SetUtype("Si1", QzUTypeUaniso, 0);
        m_Model.ConnectToCrystal(m_Crystal);
        m_View = std::make_unique<CModelView>();
        m_View->ConnectToModel(m_Model);
    }
    ~GltfExportTest() override {
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }

    // Writes the file among the test artefacts and reads it back with tinygltf's loader.
    tinygltf::Model WriteAndLoad(const std::string& name, bool ellipsoids) {
        const fs::path path = model_test::ArtifactDir() / (name + ".glb");
        std::string error;
        EXPECT_TRUE(kerbos::model::ExportGlb(*m_View, path.string(), ellipsoids, error)) << error;
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string warnings;
        EXPECT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warnings, path.string())) << error;
        EXPECT_EQ(warnings, "");
        // A second, independent reader when installed: view3dscene's converter reads glTF too.
        if (model_test::HaveProgram("tovrmlx3d")) {
            EXPECT_EQ(model_test::ViewerComplaints(path), "") << path;
        }
        return model;
    }

    std::string m_Dir;
    CCrystal m_Crystal;
    CStructureModel m_Model;
    std::unique_ptr<CModelView> m_View;
};

// Returns the first node of that name, or null if there is none. The pointer refers into the
// model's node list, so the model must outlive it.
const tinygltf::Node* Named(const tinygltf::Model& model, const std::string& name) {
    for (const tinygltf::Node& node : model.nodes)
        if (node.name == name) return &node;
    return nullptr;
}

TEST_F(GltfExportTest, NodesForAtomsBondsAndEdgesUnderOneRoot) {
    const tinygltf::Model model = WriteAndLoad("two-atoms", false);
    ASSERT_EQ(model.scenes.size(), 1u);
    ASSERT_EQ(model.scenes[0].nodes.size(), 1u);
    const tinygltf::Node& root = model.nodes[static_cast<std::size_t>(model.scenes[0].nodes[0])];
    EXPECT_EQ(root.name, "Two atoms");
    // 2 view atoms (each inside once), 1 bond, 12 edges.
    EXPECT_EQ(root.children.size(), m_View->GetAtoms().size() + m_View->GetBonds().size() + 12u);
    // Counting by name also catches duplicates, and a missing name reads as 0 and fails its check
    // instead of ending the test.
    std::map<std::string, int> names;
    for (int child : root.children) ++names[model.nodes[static_cast<std::size_t>(child)].name];
    EXPECT_EQ(names["Si1"], 1);
    EXPECT_EQ(names["O2"], 1);
    EXPECT_EQ(names["Si1 - O2 [1.61]"], 1);
    EXPECT_EQ(names["E1"], 1);
    EXPECT_EQ(names["E12"], 1);

    const tinygltf::Node* si = Named(model, "Si1");
    ASSERT_NE(si, nullptr);
    ASSERT_EQ(si->translation.size(), 3u);
    EXPECT_NEAR(si->translation[0], 1.0, 1e-9);
    // The atom's mesh is a sphere of radius 1, so its size comes from the node's scale alone.
    EXPECT_NEAR(si->scale[0], m_Model.GetAtoms()[0].displayRadius, 1e-9);
    // The unit sphere's bounds, and the atom's colour as its material's base colour.
    const tinygltf::Mesh& mesh = model.meshes[static_cast<std::size_t>(si->mesh)];
    const tinygltf::Primitive& primitive = mesh.primitives.at(0);
    const tinygltf::Accessor& positions =
        model.accessors[static_cast<std::size_t>(primitive.attributes.at("POSITION"))];
    ASSERT_EQ(positions.maxValues.size(), 3u);
    EXPECT_NEAR(positions.maxValues[0], 1.0, 1e-6);
    EXPECT_NEAR(positions.minValues[1], -1.0, 1e-6);
    const colour c = m_Model.GetAtoms()[0].atomColour;
    const auto& base =
        model.materials[static_cast<std::size_t>(primitive.material)].pbrMetallicRoughness.baseColorFactor;
    EXPECT_NEAR(base[0], c.NormalisedRed(), 1e-9);
    EXPECT_NEAR(base[2], c.NormalisedBlue(), 1e-9);

    const tinygltf::Node* bond = Named(model, "Si1 - O2 [1.61]");
    ASSERT_NE(bond, nullptr);
    // The bond's mesh has its long axis along local y, so that scale component is the length: 2.61
    // - 1.00 = 1.61. The node sits at the midpoint, (1.00 + 2.61) / 2 = 1.805.
    EXPECT_NEAR(bond->scale[1], 1.61, 1e-9);
    EXPECT_NEAR(bond->translation[0], 1.805, 1e-9);
}

TEST_F(GltfExportTest, EllipsoidsCarryTheDisplacementAxes) {
    const tinygltf::Model model = WriteAndLoad("two-atoms-ellipsoids", true);
    const tinygltf::Node* si = Named(model, "Si1");
    ASSERT_NE(si, nullptr);
    // An ellipsoid node carries one 4 x 4 matrix in column-major order, with column i starting at
    // element 4 * i.
    ASSERT_EQ(si->matrix.size(), 16u);
    // rms displacements 0.2, 0.1, 0.15 along x, y, z: the columns' lengths.
    double lengths[3];
    for (int i = 0; i < 3; ++i)
        lengths[i] = std::hypot(si->matrix[static_cast<std::size_t>(4 * i)],
                                si->matrix[static_cast<std::size_t>(4 * i + 1)],
                                si->matrix[static_cast<std::size_t>(4 * i + 2)]);
    // Sorted because the order in which the principal axes fill the columns is not part of what is
    // checked.
    std::sort(lengths, lengths + 3);
    EXPECT_NEAR(lengths[0], 0.1, 1e-9);
    EXPECT_NEAR(lengths[1], 0.15, 1e-9);
    EXPECT_NEAR(lengths[2], 0.2, 1e-9);
    // Element 12 is the x translation, 0.1 x 10 A.
    EXPECT_NEAR(si->matrix[12], 1.0, 1e-9);
}

TEST_F(GltfExportTest, NoCellEdgesWithoutDrawCellAndFailureNamesPath) {
    m_View->SetDrawCell(0);
    const tinygltf::Model model = WriteAndLoad("two-atoms-no-cell", false);
    EXPECT_EQ(Named(model, "E1"), nullptr);
    std::string error;
    // The folder "missing" is never created, so the file cannot be opened and the error has to
    // name the path.
    const std::string missing = m_Dir + "/missing/scene.glb";
    EXPECT_FALSE(kerbos::model::ExportGlb(*m_View, missing, false, error));
    EXPECT_NE(error.find(missing), std::string::npos);
}

}  // namespace
