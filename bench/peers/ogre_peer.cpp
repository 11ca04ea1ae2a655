// The demo's scene drawn by OGRE 1.12 (the legacy GL render system) with its own stencil
// shadows, to measure against.
//
// OGRE offers both ways of lighting shadows. Additive, the demo's: an ambient pass, the
// volumes counted, the light added where the count is 0. Modulative: the scene at full light,
// the count, a darkening quad. Its volumes: the silhouette found on the CPU every frame, only
// the silhouette's quads and the caps a volume needs written into an index buffer, extruded by
// a vertex program; zPass or zFail chosen per caster, two-sided stencil where the driver has it.
//
// Usage: ogre-peer FRAMES [--mode additive|modulative|additive-floor|none] [--lights N] [--config DIR]
// additive-floor: the additive passes with lights that cast no shadow, the counterpart of the
// tour's floor. --lights: the first N (1 to 8) of the scene's light table, as the tour's
// --lights N; OGRE's additive shadows take a stencil pass and a lit pass per light, as ours.
// DIR holds plugins.cfg and resources.cfg (default: the binary's folder).
#include "bench/peers/peer_scene.h"

#include <Ogre.h>

#include <algorithm>
#include <string>

using namespace Ogre;

namespace {

const char* const usage =
    "ogre-peer FRAMES [--mode additive|modulative|additive-floor|none] [--lights N] [--config DIR]";

MaterialPtr PlainMaterial(const String& name, const float rgb[3], bool shiny) {
    MaterialPtr material = MaterialManager::getSingleton().create(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(true);
    pass->setAmbient(rgb[0], rgb[1], rgb[2]);
    pass->setDiffuse(rgb[0], rgb[1], rgb[2], 1);
    pass->setSpecular(shiny ? ColourValue::White : ColourValue::Black);
    pass->setShininess(shiny ? peer::shininess : 0);
    return material;
}

MeshPtr MakeMesh(SceneManager* scene, const String& name, const std::vector<peer::VERTEX>& vertices,
                 const std::vector<unsigned int>& indices, const String& material) {
    ManualObject* object = scene->createManualObject();
    object->begin(material, RenderOperation::OT_TRIANGLE_LIST);
    for (const peer::VERTEX& v : vertices) {
        object->position(v.position[0], v.position[1], v.position[2]);
        object->normal(v.normal[0], v.normal[1], v.normal[2]);
    }
    for (size_t i = 0; i < indices.size(); i += 3) object->triangle(indices[i], indices[i + 1], indices[i + 2]);
    object->end();
    MeshPtr mesh = object->convertToMesh(name);
    scene->destroyManualObject(object);
    return mesh;
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = peer::FramesArgument(argc, argv, usage);
    if (!frames) return 2;
    std::string mode = "additive", config;
    int lights = 1;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
            mode = argv[++i];
        else if (!std::strcmp(argv[i], "--lights") && i + 1 < argc && (lights = std::atoi(argv[++i])) >= 1 &&
                 lights <= maxSceneLights)
            continue;
        else if (!std::strcmp(argv[i], "--config") && i + 1 < argc)
            config = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s\n", usage);
            return 2;
        }
    }
    ShadowTechnique technique = SHADOWTYPE_STENCIL_ADDITIVE;
    if (mode == "modulative")
        technique = SHADOWTYPE_STENCIL_MODULATIVE;
    else if (mode == "none")
        technique = SHADOWTYPE_NONE;
    else if (mode != "additive" && mode != "additive-floor") {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    if (config.empty()) {
        config = argv[0];
        config = config.find('/') == std::string::npos ? "." : config.substr(0, config.rfind('/'));
    }

    // The engine's log goes to a file of its own, so that standard output carries the figures.
    LogManager* logs = new LogManager();
    logs->createLog("ogre-peer.log", true, false, true);
    Root* root = new Root(config + "/plugins.cfg", "", "");
    RenderSystem* renderSystem = root->getRenderSystemByName("OpenGL Rendering Subsystem");
    if (!renderSystem) {
        std::fprintf(stderr, "ogre-peer: no OpenGL Rendering Subsystem (see %s/plugins.cfg)\n", config.c_str());
        return 1;
    }
    root->setRenderSystem(renderSystem);
    renderSystem->setConfigOption("Full Screen", "No");
    renderSystem->setConfigOption("VSync", "No");
    root->initialise(false);
    NameValuePairList windowOptions;
    windowOptions["vsync"] = "false";
    RenderWindow* window = root->createRenderWindow("OGRE peer", peer::width, peer::height, false, &windowOptions);
    ConfigFile resources;
    resources.load(config + "/resources.cfg");
    for (const auto& section : resources.getSettingsBySection())
        for (const auto& location : section.second)
            ResourceGroupManager::getSingleton().addResourceLocation(location.second, location.first, section.first);
    ResourceGroupManager::getSingleton().initialiseAllResourceGroups();

    SceneManager* scene = root->createSceneManager();
    scene->setShadowTechnique(technique);  // before the meshes, which it prepares for volumes
    scene->setShadowUseInfiniteFarPlane(true);
    scene->setShadowColour(ColourValue(peer::darkening, peer::darkening, peer::darkening));
    scene->setShadowIndexBufferSize(4 * 65536);
    scene->setAmbientLight(ColourValue(0.2f, 0.2f, 0.2f));

    std::vector<peer::VERTEX> vertices;
    std::vector<unsigned int> indices;
    peer::RoomMesh(&vertices, &indices);
    PlainMaterial("room", peer::roomColor, false);
    Entity* room = scene->createEntity("room", MakeMesh(scene, "room", vertices, indices, "room"));
    room->setCastShadows(false);
    scene->getRootSceneNode()->createChildSceneNode()->attachObject(room);

    // Light 1 as before (white / 1.5, no attenuation); the others the table's, lit as the tour's
    // added lights are: the colour diffuse, at full strength specular, no ambient term.
    for (int n = 0; n < lights; ++n) {
        const SCENE_LIGHT& table = sceneLights[n];
        const float strongest = std::max({table.color.r, table.color.g, table.color.b});
        Light* light = scene->createLight("light" + std::to_string(n));
        light->setType(Light::LT_POINT);
        light->setDiffuseColour(table.color.r, table.color.g, table.color.b);
        light->setSpecularColour(table.color.r / strongest, table.color.g / strongest, table.color.b / strongest);
        light->setAttenuation(100, 1, 0, 0);
        light->setCastShadows(mode != "additive-floor");
        const VEC3& at = table.position;
        scene->getRootSceneNode()->createChildSceneNode(Vector3(at.x, at.y, at.z))->attachObject(light);
    }

    SceneNode* tori[4];
    for (int m = 0; m < 2; ++m) {
        vertices.clear();
        indices.clear();
        peer::TorusMesh(m, &vertices, &indices);
        const String name = "torus" + std::to_string(m);
        PlainMaterial(name, peer::torusColor[m], true);
        MeshPtr mesh = MakeMesh(scene, name, vertices, indices, name);
        mesh->buildEdgeList();
        mesh->prepareForShadowVolume();
        for (int n = 2 * m; n < 2 * m + 2; ++n) {
            Entity* entity = scene->createEntity(mesh);
            entity->setCastShadows(true);
            tori[n] = scene->getRootSceneNode()->createChildSceneNode();
            tori[n]->attachObject(entity);
        }
    }

    Camera* camera = scene->createCamera("camera");
    SceneNode* cameraNode = scene->getRootSceneNode()->createChildSceneNode(Vector3(0, 0, 12));
    cameraNode->attachObject(camera);
    cameraNode->lookAt(Vector3(0, 0, 0), Node::TS_WORLD);
    camera->setFOVy(Degree(45));
    camera->setNearClipDistance(1);
    camera->setFarClipDistance(0);  // infinite, as the demo's projection
    camera->setAspectRatio(float(peer::width) / peer::height);
    Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(ColourValue::Black);
    viewport->setClearEveryFrame(true, FBT_COLOUR | FBT_DEPTH | FBT_STENCIL);
    window->setAutoUpdated(false);

    auto frame = [&] {
        for (int n = 0; n < 4; ++n) {
            const peer::PLACEMENT p = peer::Place(n, peer::animationMs);
            const float(&r)[3][3] = p.rotation;
            tori[n]->setPosition(p.position[0], p.position[1], p.position[2]);
            tori[n]->setOrientation(Quaternion(Matrix3(r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0],
                                                       r[2][1], r[2][2])));
        }
        root->_fireFrameStarted();
        window->update(false);
        window->swapBuffers();
        root->_fireFrameEnded();
        return true;
    };
    const bool finished = peer::TimeFrames(frames, frame);
    // OGRE 1.12's GL render system crashes in its teardown after the last frame: it is skipped.
    std::_Exit(finished ? 0 : 1);
}
