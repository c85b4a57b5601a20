// One scene rendered by a real viewer (view3dscene, headless under Xvfb): the picture, kept as a
// test artefact, must show something (not one colour all over).
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <QImage>

#include "kerbos/model/model_fixtures.h"
#include "kerbos/model/modelview.h"
#include "kerbos/structure/crystal.h"

namespace {

namespace fs = std::filesystem;

// Skips unless both programs are installed, so the test needs no display and no viewer to pass
// elsewhere.
TEST(ModelRender, ViewerDrawsTheScene) {
    if (!model_test::HaveProgram("view3dscene") || !model_test::HaveProgram("xvfb-run"))
        GTEST_SKIP() << "view3dscene or xvfb-run not installed";
    std::string templ = (fs::temp_directory_path() / "kerbos-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // Set before the view is constructed, so that it starts from an empty registry.
    setenv("KERBOS_REGISTRY_DIR", templ.c_str(), 1);

    CCrystal crystal;
    const double cell[6] = {5, 5, 5, 90, 90, 90};
    // The atoms are 0.32 x 5 = 1.6 A apart, under the bonding limit of 2.1 A, so the picture has a
    // bond as well.
    model_test::MakeCrystal(crystal, cell, {{"Si1", 0.1, 0.5, 0.5, 1.0}, {"O2", 0.42, 0.5, 0.5, 1.0}});
    CStructureModel model;
    model.ConnectToCrystal(crystal);
    CModelView view;
    view.ConnectToModel(model);
    const fs::path scene = model_test::ArtifactDir() / "render.wrl";
    const fs::path picture = model_test::ArtifactDir() / "render.png";
    // A picture left by an earlier run would otherwise satisfy the checks below even if the viewer
    // wrote nothing.
    fs::remove(picture);
    std::string error;
    ASSERT_TRUE(view.ExportVRML(scene.string(), true, error)) << error;
    const std::string command = "timeout 120 xvfb-run -a view3dscene '" + scene.string() + "' --screenshot 0 '" +
                                picture.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage image(QString::fromStdString(picture.string()));
    ASSERT_FALSE(image.isNull()) << picture;
    std::set<QRgb> colours;
    // Every fourth pixel in both directions is enough, and no further row is read once 16 colours
    // have been found.
    for (int y = 0; y < image.height() && colours.size() < 16; y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 2u);
    fs::remove_all(templ);
}

}  // namespace
