// The demo's scene drawn by Irrlicht 1.8 with its own stencil shadows, to measure against.
//
// Irrlicht has one way of lighting shadows, the modulative one: the scene once at full light,
// its shadow volumes counted into the stencil buffer (built on the CPU from each mesh's
// silhouette, one-sided, each volume drawn twice), then one full-screen quad that darkens the
// pixels whose count is not 0. It is the counterpart of the tour's cpu-*-one-mod techniques.
//
// Usage: irrlicht-peer FRAMES [--zpass] [--no-shadows]
#include "bench/peers/peer_scene.h"

#include <irrlicht.h>

using namespace irr;

namespace {

const char* const usage = "irrlicht-peer FRAMES [--zpass] [--no-shadows]";

video::SColor Colour(const float rgb[3]) {
    return video::SColor(255, u32(rgb[0] * 255), u32(rgb[1] * 255), u32(rgb[2] * 255));
}

// One mesh buffer from the scene's vertices, in the given colour, kept by the driver (VBO).
scene::SMesh* MakeMesh(const std::vector<peer::VERTEX>& vertices, const std::vector<unsigned int>& indices,
                       video::SColor colour, bool shiny) {
    scene::SMeshBuffer* buffer = new scene::SMeshBuffer();
    for (const peer::VERTEX& v : vertices)
        buffer->Vertices.push_back(video::S3DVertex(core::vector3df(v.position[0], v.position[1], v.position[2]),
                                                    core::vector3df(v.normal[0], v.normal[1], v.normal[2]), colour,
                                                    core::vector2df(0, 0)));
    for (unsigned int i : indices) buffer->Indices.push_back(u16(i));
    buffer->recalculateBoundingBox();
    video::SMaterial& material = buffer->Material;
    material.Lighting = true;
    material.BackfaceCulling = true;
    material.ColorMaterial = video::ECM_DIFFUSE_AND_AMBIENT;
    material.SpecularColor = shiny ? video::SColor(255, 255, 255, 255) : video::SColor(255, 0, 0, 0);
    material.Shininess = shiny ? peer::shininess : 0;
    buffer->setHardwareMappingHint(scene::EHM_STATIC);
    scene::SMesh* mesh = new scene::SMesh();
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = peer::FramesArgument(argc, argv, usage);
    if (!frames) return 2;
    bool zFail = true, shadows = true;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--zpass"))
            zFail = false;
        else if (!std::strcmp(argv[i], "--no-shadows"))
            shadows = false;
        else {
            std::fprintf(stderr, "usage: %s\n", usage);
            return 2;
        }
    }

    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_OPENGL;
    parameters.WindowSize = core::dimension2d<u32>(peer::width, peer::height);
    parameters.Bits = 32;
    parameters.ZBufferBits = 24;
    parameters.Stencilbuffer = true;
    parameters.Vsync = false;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (!device) {
        std::fprintf(stderr, "irrlicht-peer: no OpenGL device\n");
        return 1;
    }
    device->getLogger()->setLogLevel(ELL_WARNING);
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();

    std::vector<peer::VERTEX> vertices;
    std::vector<unsigned int> indices;
    peer::RoomMesh(&vertices, &indices);
    scene::SMesh* room = MakeMesh(vertices, indices, Colour(peer::roomColor), false);
    scene->addMeshSceneNode(room);
    room->drop();

    const float l = peer::lightColor;
    scene::ILightSceneNode* light = scene->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(l, l, l), 100);
    video::SLight& lightData = light->getLightData();
    lightData.AmbientColor = video::SColorf(peer::ambientLight, peer::ambientLight, peer::ambientLight);
    lightData.SpecularColor = video::SColorf(1, 1, 1);
    lightData.Attenuation = core::vector3df(1, 0, 0);
    lightData.CastShadows = true;
    scene->setAmbientLight(video::SColorf(0.2f, 0.2f, 0.2f));  // OpenGL's default, as the demo has it
    scene->setShadowColor(video::SColor(u32((1 - peer::darkening) * 255), 0, 0, 0));

    scene::IMeshSceneNode* tori[4];
    for (int m = 0; m < 2; ++m) {
        vertices.clear();
        indices.clear();
        peer::TorusMesh(m, &vertices, &indices);
        scene::SMesh* mesh = MakeMesh(vertices, indices, Colour(peer::torusColor[m]), true);
        for (int n = 2 * m; n < 2 * m + 2; ++n) {
            tori[n] = scene->addMeshSceneNode(mesh);
            if (shadows) tori[n]->addShadowVolumeSceneNode(nullptr, -1, zFail, 1000);
        }
        mesh->drop();
    }

    scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, 12), core::vector3df(0, 0, 0));
    camera->setFOV(float(peer::pi / 4));
    camera->setAspectRatio(float(peer::width) / peer::height);
    camera->setNearValue(1);
    camera->setFarValue(10000);  // Irrlicht extrudes to a finite distance, under a finite far plane

    auto frame = [&] {
        if (!device->run()) return false;
        for (int n = 0; n < 4; ++n) {
            const peer::PLACEMENT p = peer::Place(n, peer::animationMs);
            // Irrlicht's matrices take a vector as a row: element 4i + j is the rotation's (j, i).
            core::matrix4 rotation;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) rotation[4 * i + j] = p.rotation[j][i];
            tori[n]->setPosition(core::vector3df(p.position[0], p.position[1], p.position[2]));
            tori[n]->setRotation(rotation.getRotationDegrees());
        }
        driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
        return true;
    };
    const bool finished = peer::TimeFrames(frames, frame);
    device->drop();
    return finished ? 0 : 1;
}
