/*
 * Draws a debugging window with ImGui that reads and edits live engine objects, plus a road
 * drawing over the 3D view. draw is the entry and runs the rest: the overlay first, then
 * hierarchy, then details. hierarchy walks the root objects and node recurses into their children;
 * a click there stores an id in selected_, which draw looks up again before showing the details.
 * Many widgets point straight into engine fields, so an edit takes effect at once, with no step to
 * apply it.
 */
#include "app/inspector.hpp"

#include <cxxabi.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "race/path_game.hpp"

namespace app {

using engine::GameObject;

namespace {

// typeid on a reference yields the dynamic type, so a derived component shows its own name.
// __cxa_demangle allocates its result with malloc, hence std::free as the deleter; the returned
// string is a copy made before that runs. If demangling fails, the raw name is shown.
std::string typeName(const engine::Component& c) {
    const char* raw = typeid(c).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : raw;
}

// Searches by id on each call, so a selected object that has since gone gives null rather than a
// dangling pointer. Id 0 means nothing is selected. The walk goes on after a match; the !found
// test keeps the first one.
GameObject* findById(engine::ObjectId id) {
    GameObject* found = nullptr;
    if (id == 0) return nullptr;
    engine::Runtime::current().forEachObject([&](GameObject& o) {
        if (!found && o.instanceId() == id && !o.isDestroying()) found = &o;
    });
    return found;
}

void colorEdit(const char* label, engine::Color& c) {
    float v[4] = {c.r, c.g, c.b, c.a};
    // ImGui edits the array, and the colour is written back only when it reports a change.
    if (ImGui::ColorEdit4(label, v)) c = {v[0], v[1], v[2], v[3]};
}

void textField(const char* label, const std::string& s) {
    ImGui::Text("%s: %s", label, s.c_str());
}

}  // namespace

void Inspector::draw(const render::UiRenderer::Project& project, const Timings& timings,
                     const render::FrameStats& stats) {
    if (!visible) return;
    if (!engine::Runtime::currentOrNull()) return;
    // Drawn before the window begins, so collapsing the window does not hide the road.
    if (roadOverlay) overlay(project);

    ImGui::SetNextWindowPos(ImVec2(12, 12), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420, 620), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Inspector (F1)", &visible)) {
        // Begin returns false for a collapsed window, yet ImGui still needs the matching End. The
        // child windows below follow the same rule, which is why their EndChild stands outside the
        // if.
        ImGui::End();
        return;
    }
    // A frame of 20 ms shows as 50 fps; a frame time of 0 shows 0 instead of dividing by it.
    ImGui::Text("frame %.2f ms (%.0f fps), %d steps of %.3f ms", timings.frameMs,
                timings.frameMs > 0 ? 1000.0f / timings.frameMs : 0.0f, timings.steps,
                timings.stepMs);
    ImGui::Text("%d objects drawn, %d particles, %d draw calls, %d triangles", stats.objects,
                stats.particles, stats.drawCalls, stats.triangles);
    ImGui::Text("scene '%s', frame %lld, time scale %.2f",
                engine::SceneManager::activeScene().name.c_str(), engine::Time::frameCount(),
                engine::Time::timeScale());
    ImGui::Checkbox("Road overlay", &roadOverlay);
    ImGui::SameLine();
    ImGui::Checkbox("Fog", &engine::RenderSettings::fog);
    ImGui::DragFloatRange2("Fog range", &engine::RenderSettings::fogStartDistance,
                           &engine::RenderSettings::fogEndDistance, 1.0f, 0.0f, 3000.0f);
    ImGui::Separator();
    if (ImGui::BeginChild("hierarchy", ImVec2(0, ImGui::GetContentRegionAvail().y * 0.5f), true))
        hierarchy();
    ImGui::EndChild();
    if (ImGui::BeginChild("details", ImVec2(0, 0), true)) {
        if (GameObject* o = findById(selected_)) {
            details(*o);
        } else {
            ImGui::TextDisabled("select an object");
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

void Inspector::hierarchy() {
    engine::Runtime::current().forEachObject([&](GameObject& o) {
        // Objects with a parent are skipped because node reaches them through that parent; listing
        // them here too would show them twice.
        if (o.transform().parent() || o.isDestroying()) return;
        if (o.residence() == engine::Residence::Template) return;
        node(o);
    });
}

void Inspector::node(GameObject& o) {
    // Rows share the labels "##active" and "node", so the pushed id is what tells them apart. The
    // object's name is just the displayed text, so renaming an object does not close its row.
    ImGui::PushID(static_cast<int>(o.instanceId()));
    bool active = o.activeSelf();
    if (ImGui::Checkbox("##active", &active)) o.setActive(active);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (o.transform().childCount() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    if (o.instanceId() == selected_) flags |= ImGuiTreeNodeFlags_Selected;
    // The pop below repeats this test, so the active state must not change between the two. The
    // checkbox that toggles it therefore comes earlier.
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
    bool open = ImGui::TreeNodeEx("node", flags, "%s", o.name.c_str());
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    // This asks about the last item submitted, so it has to stay after the tree node and before
    // any other widget.
    if (ImGui::IsItemClicked()) selected_ = o.instanceId();
    if (open) {
        for (int i = 0; i < o.transform().childCount(); ++i)
            if (engine::Transform* c = o.transform().getChild(i)) node(*c->gameObject());
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void Inspector::details(GameObject& o) {
    ImGui::Text("%s", o.name.c_str());
    engine::Transform& t = o.transform();
    ImGui::DragFloat3("position", &t.localPosition.x, 0.1f);
    engine::Vector3 e = t.localEulerAngles();
    // The angles are edited in a copy and set only on a change, so merely showing an object does
    // not rewrite its rotation from converted angles.
    if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) t.setLocalEulerAngles(e);
    ImGui::DragFloat3("scale", &t.localScale.x, 0.01f);
    engine::Vector3 w = t.position();
    ImGui::TextDisabled("world %.2f %.2f %.2f", w.x, w.y, w.z);
    int index = 0;
    for (const auto& cptr : o.components()) {
        engine::Component* c = cptr.get();
        // Two components of one type would have equal header labels; the position in the list
        // keeps their widgets apart.
        ImGui::PushID(index++);
        if (ImGui::CollapsingHeader(typeName(*c).c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            // Tested apart from the chain below, so a Behaviour that is also one of the listed
            // types gets both the switch and its fields.
            if (auto* b = dynamic_cast<engine::Behaviour*>(c)) {
                bool en = b->enabled();
                if (ImGui::Checkbox("enabled", &en)) b->setEnabled(en);
            }
            // The first matching cast wins, so a type deriving from another one in this chain has
            // to be tested before it. A component that matches none shows its header, with the
            // switch above if it is a Behaviour.
            if (auto* mr = dynamic_cast<engine::MeshRenderer*>(c)) {
                ImGui::Checkbox("enabled", &mr->enabled);
                textField("model", mr->model);
                textField("texture", mr->texture);
                colorEdit("color", mr->color);
                colorEdit("emission", mr->emission);
            } else if (auto* mf = dynamic_cast<engine::MeshFilter*>(c)) {
                // The triangle list holds three indices for each triangle: 36 entries are 12
                // triangles.
                ImGui::Text("%zu vertices, %zu triangles, revision %d", mf->mesh.vertices.size(),
                            mf->mesh.triangles.size() / 3, mf->mesh.revision);
            } else if (auto* cam = dynamic_cast<engine::Camera*>(c)) {
                ImGui::DragFloat("field of view", &cam->fieldOfView, 0.2f, 5, 150);
                ImGui::DragFloat("near", &cam->nearClip, 0.01f, 0.01f, 10);
                ImGui::DragFloat("far", &cam->farClip, 1, 10, 10000);
                colorEdit("background", cam->backgroundColor);
            } else if (auto* ps = dynamic_cast<engine::ParticleSystem*>(c)) {
                ImGui::Text("%d particles, %s, model '%s'", ps->particleCount(),
                            ps->isPlaying() ? "playing" : "stopped", ps->model.c_str());
                ImGui::DragFloat("emission rate", &ps->emissionRate, 0.5f, 0, 1000);
                ImGui::DragFloat("start lifetime", &ps->startLifetime, 0.05f, 0, 100);
                ImGui::DragFloat("start speed", &ps->startSpeed, 0.05f);
                ImGui::DragFloat("start size", &ps->startSize, 0.01f, 0, 20);
                ImGui::DragFloat("gravity", &ps->gravity, 0.05f);
                colorEdit("start color", ps->startColor);
                colorEdit("end color", ps->endColor);
            } else if (auto* as = dynamic_cast<engine::AudioSource*>(c)) {
                textField("clip", as->clip.name);
                ImGui::Checkbox("loop", &as->loop);
                ImGui::SameLine();
                ImGui::Checkbox("mute", &as->mute);
                ImGui::DragFloat("pitch", &as->pitch, 0.01f, 0, 4);
                ImGui::DragFloat("volume", &as->volume, 0.01f, 0, 1);
                ImGui::Text("%s, played %d times", as->isPlaying() ? "playing" : "silent",
                            as->playCount());
            } else if (auto* tx = dynamic_cast<engine::Text*>(c)) {
                textField("text", tx->text);
                ImGui::DragInt("font size", &tx->fontSize, 0.2f, 1, 300);
                ImGui::Checkbox("bold", &tx->bold);
                colorEdit("color", tx->color);
            } else if (auto* im = dynamic_cast<engine::Image*>(c)) {
                textField("sprite", im->sprite);
                ImGui::SliderFloat("fill amount", &im->fillAmount, 0, 1);
                colorEdit("color", im->color);
            } else if (auto* rt = dynamic_cast<engine::RectTransform*>(c)) {
                ImGui::DragFloat2("anchor min", &rt->anchorMin.x, 0.01f);
                ImGui::DragFloat2("anchor max", &rt->anchorMax.x, 0.01f);
                ImGui::DragFloat2("pivot", &rt->pivot.x, 0.01f);
                ImGui::DragFloat2("size delta", &rt->sizeDelta.x, 1);
            } else if (auto* box = dynamic_cast<engine::BoxCollider*>(c)) {
                ImGui::DragFloat3("center", &box->center.x, 0.05f);
                ImGui::DragFloat3("size", &box->size.x, 0.05f);
            } else if (auto* path = dynamic_cast<Path_Game*>(c)) {
                ImGui::Text("%zu control points, %zu uniform points", path->path.size(),
                            Path_Game::UniformPoints.size());
            }
        }
        ImGui::PopID();
    }
}

void Inspector::overlay(const render::UiRenderer::Project& project) {
    if (!project) return;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The margin of 200 keeps points just outside the view, so lines running over the edge are
    // still drawn. With a width of 1280, x = -150 passes and x = 1500 does not.
    auto onScreen = [&](engine::Vector2 p) {
        return p.x > -200 && p.y > -200 && p.x < size.x + 200 && p.y < size.y + 200;
    };
    const Path_Game* path = nullptr;
    engine::Runtime::current().forEachObject([&](GameObject& o) {
        if (!path && !o.isDestroying())
            if (auto* p = o.getComponent<Path_Game>()) path = p;
    });
    if (path) {
        // The control polygon in grey.
        const ImU32 grey = IM_COL32(128, 128, 128, 255);
        engine::Vector2 prev;
        bool hasPrev = false;
        for (const auto& cp : path->path) {
            engine::Vector2 px;
            bool ok = project(cp, px) && onScreen(px);
            if (const engine::Camera* cam = engine::Camera::mainCamera())
                ok =
                    ok && engine::Vector3::distance(cp, cam->transform().position()) < cam->farClip;
            // A line needs both of its ends accepted. If the middle one of three points is
            // rejected, the outer two get dots but no line, and the rejected position left in prev
            // is not used because hasPrev is false.
            if (ok && hasPrev) list->AddLine({prev.x, prev.y}, {px.x, px.y}, grey, 2.0f);
            if (ok) list->AddCircleFilled({px.x, px.y}, 4.0f, grey);
            prev = px;
            hasPrev = ok;
        }
    }
    // The sampled points as yellow dots, as far as the view reaches (far ones would pile up
    // on the horizon).
    const engine::Camera* cam = engine::Camera::mainCamera();
    if (!cam) return;
    const engine::Vector3 eye = cam->transform().position();
    // With fog on, dots stop where the fog ends if that is nearer than the far plane: a far plane
    // of 1000 and a fog end of 300 give 300.
    const float reach = engine::RenderSettings::fog
                            ? std::min(cam->farClip, engine::RenderSettings::fogEndDistance)
                            : cam->farClip;
    const ImU32 yellow = IM_COL32(255, 235, 4, 255);
    // UniformPoints belongs to the class, not to an object, so the dots are drawn even if the
    // search above found no Path_Game.
    for (const auto& p : Path_Game::UniformPoints) {
        engine::Vector2 px;
        if (engine::Vector3::distance(p, eye) > reach) continue;
        if (project(p, px) && onScreen(px)) list->AddCircleFilled({px.x, px.y}, 3.0f, yellow);
    }
}

}  // namespace app
