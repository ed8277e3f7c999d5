/*
 * Implements the object tree: transforms and their parents, game objects, behaviours, copying and
 * destruction. The objects hold the state, while the current Runtime is told of activation changes
 * and keeps the queues for timed calls and removals. Whether an object is active depends on its
 * ancestors and is cached, so code that changes a parent link, an active flag or a residence calls
 * GameObject::hierarchyChanged() before asking again. Destruction is queued here, so a pointer can
 * refer to an object already marked as going.
 */
#include "engine/object.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <functional>

#include "engine/runtime.hpp"

namespace engine {

namespace {
// Starts at 1 because isAlive() takes 0 to mean no object.
std::atomic<ObjectId> gNextId{1};

// An axis divided by zero gives 0 instead of infinity: (6, 4, 2) by (2, 0, 1) is (3, 0, 2).
Vector3 safeDivide(Vector3 v, Vector3 s) {
    auto d = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    return {d(v.x, s.x), d(v.y, s.y), d(v.z, s.z)};
}
}  // namespace

Object::Object() : id_(gNextId++) {}

std::uint32_t detail::nextComponentTypeNumber() {
    static std::atomic<std::uint32_t> next{1};
    return next++;
}
// A copy is an object of its own, so it draws a new id instead of sharing the source's.
Object::Object(const Object&) : id_(gNextId++) {}

// Also answers when no runtime exists, in which case nothing counts as alive.
bool isAlive(ObjectId id) {
    Runtime* rt = Runtime::currentOrNull();
    return rt && id != 0 && rt->live_.count(id) != 0;
}

// ---- Transform ----

Transform* Transform::getChild(int index) const {
    if (index < 0 || index >= childCount()) {
        spdlog::error("Transform::getChild: index {} out of range on '{}' ({} children)", index,
                      owner_->name, childCount());
        return nullptr;
    }
    return children_[static_cast<size_t>(index)];
}

// Goes down one name per step: "body/wheel" looks for "body" among the children, then "wheel"
// among that one's. The first sibling with the name is taken, active or not, and there is no
// second try with a later one. An empty path gives this transform.
Transform* Transform::find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : t->children_) {
            if (c->owner_->name == part) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        t = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

int Transform::siblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == this) return static_cast<int>(i);
    return 0;
}

// The index counts positions after this child is taken out. Moving A to 2 in A, B, C leaves B, C
// and inserts at the end: B, C, A. Values out of range go to the nearest end.
void Transform::setSiblingIndex(int index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    std::erase(s, this);
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// A transform counts as a child of itself, which is what makes setParent() refuse an object as its
// own parent.
bool Transform::isChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

// This and the other child... methods below dereference parent_ unchecked, so they are for
// transforms that have a parent.
Vector3 Transform::childPosition() const {
    return parent_->transformPoint(localPosition);
}

void Transform::setChildPosition(Vector3 p) {
    localPosition = parent_->inverseTransformPoint(p);
}

Quaternion Transform::childRotation() const {
    return parent_->rotation() * localRotation;
}

// World rotation is parent times local, so the local one is the parent's inverse times the world
// one. Normalising keeps rounding errors from building up.
void Transform::setChildRotation(Quaternion q) {
    localRotation = (parent_->rotation().inverse() * q).normalized();
}

Vector3 Transform::childLossyScale() const {
    return Vector3::scale(parent_->lossyScale(), localScale);
}

void Transform::lookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // A target at practically the same position gives no direction, so the rotation is left alone.
    if (d.sqrMagnitude() > 1e-12f) setRotation(Quaternion::lookRotation(d, worldUp));
}

// In Self space the offset is turned by the rotation but not scaled.
void Transform::translate(Vector3 delta, Space space) {
    setPosition(position() + (space == Space::Self ? rotation() * delta : delta));
}

// The order of the product decides the axes: the new turn on the right acts about the object's own
// axes, on the left about the world's.
void Transform::rotate(Vector3 e, Space space) {
    if (space == Space::Self) {
        localRotation = (localRotation * Quaternion::euler(e)).normalized();
    } else {
        setRotation((Quaternion::euler(e) * rotation()).normalized());
    }
}

// Scales, then rotates, then moves: at (1, 0, 0) with scale 2 and no rotation, (3, 0, 0) becomes
// (7, 0, 0).
Vector3 Transform::transformPoint(Vector3 local) const {
    return position() + rotation() * Vector3::scale(lossyScale(), local);
}

// Undoes transformPoint() in reverse order. An axis with zero scale cannot be undone and gives 0.
Vector3 Transform::inverseTransformPoint(Vector3 world) const {
    return safeDivide(rotation().inverse() * (world - position()), lossyScale());
}

void Transform::detachFromParent() {
    if (!parent_) return;
    std::erase(parent_->children_, this);
    parent_ = nullptr;
    GameObject::hierarchyChanged();
}

// Moves the whole subtree, which takes over the new parent's residence and scene; with no parent
// it keeps its own. Without worldPositionStays the local values stay as they are, so the object
// shifts with its new parent.
void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && parent->isChildOf(this)) {
        spdlog::error("Transform::setParent: '{}' cannot become a child of its own descendant '{}'",
                      owner_->name, parent->owner_->name);
        return;
    }
    // The old state and world pose depend on the old parent, so they are read before the link is
    // cut.
    bool wasActive = owner_->activeInHierarchy();
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    Residence res = owner_->residence();
    int scene = owner_->sceneHandle();
    detachFromParent();
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(this);
        res = parent->owner_->residence();
        scene = parent->owner_->sceneHandle();
    }
    std::function<void(Transform*)> mark = [&](Transform* t) {
        t->owner_->residence_ = res;
        t->owner_->sceneHandle_ = scene;
        for (Transform* c : t->children_) mark(c);
    };
    mark(this);
    // Needed even after detachFromParent(), which returns early for a root and ran before the new
    // link and residence were set.
    GameObject::hierarchyChanged();
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        // World scale 2 under a parent of scale 4 becomes local scale 0.5.
        localScale = parent ? safeDivide(ws, parent->lossyScale()) : ws;
    }
    bool nowActive = owner_->activeInHierarchy();
    if (wasActive != nowActive) Runtime::current().activationChanged(owner_, nowActive);
}

// ---- GameObject ----

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

GameObject* GameObject::create(std::string name, Transform* parent) {
    return Runtime::current().newObject(std::move(name), Residence::Scene, parent);
}

GameObject* GameObject::createTemplate(std::string name) {
    return Runtime::current().newObject(std::move(name), Residence::Template, nullptr);
}

// The walk cannot stop early, so the first match is kept and later ones are ignored. Inactive
// objects, and with them templates, are not found.
GameObject* GameObject::find(std::string_view name) {
    GameObject* found = nullptr;
    Runtime::current().forEachObject([&](GameObject& o) {
        if (!found && !o.destroying_ && o.name == name && o.activeInHierarchy()) found = &o;
    });
    return found;
}

// Active means that this object and all its ancestors have activeSelf_ set and that the root is
// not a template.
bool GameObject::workOutActive() const {
    bool active = true;
    for (const Transform* t = &transform_; t && active; t = t->parent()) {
        if (!t->gameObject()->activeSelf_) active = false;
        if (!t->parent() && t->gameObject()->residence_ == Residence::Template) active = false;
    }
    active_ = active;
    // Notes the hierarchy state for which active_ was worked out, so the cached answer can be told
    // from a stale one.
    activeAt_ = hierarchyChanges_;
    return active;
}

// Under an inactive parent the flag changes but the effective state does not, so the runtime is
// not told.
void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    bool was = activeInHierarchy();
    activeSelf_ = active;
    hierarchyChanged();
    bool now = activeInHierarchy();
    if (was != now) Runtime::current().activationChanged(this, now);
}

// Takes ownership. The owner is set and the component stored before the runtime sees it, so
// registration finds it in place.
Component* GameObject::attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    Runtime::current().registerComponent(raw);
    return raw;
}

// ---- Behaviour ----

Behaviour::~Behaviour() = default;

void Behaviour::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A behaviour not yet attached to an object just stores the flag.
    if (gameObject()) Runtime::current().behaviourEnabledChanged(this, enabled);
}

int Behaviour::callIndex(std::string_view name) const {
    for (size_t i = 0; i < calls_.size(); ++i)
        if (calls_[i].name == name) return static_cast<int>(i);
    return -1;
}

// A single call is stored as a repeating one with an interval of 0.
void Behaviour::invoke(std::string_view name, float delaySeconds) {
    invokeRepeating(name, delaySeconds, 0.0f);
}

void Behaviour::invokeRepeating(std::string_view name, float delaySeconds, float repeatSeconds) {
    int idx = callIndex(name);
    if (idx < 0) {
        spdlog::error("invoke: '{}' on '{}' has no call named '{}'; register it with registerCall",
                      typeid(*this).name(), gameObject() ? gameObject()->name : "?", name);
        return;
    }
    Runtime& rt = Runtime::current();
    // The entry holds the call's index in calls_, not its name, and the time it is due: at time 10
    // with a delay of 2.5 that is 12.5. Negative delays and intervals count as 0.
    rt.invocations_.push_back(
        {this, instanceId(), idx, rt.time_ + wait::durationOf(std::max(0.0f, delaySeconds)),
         wait::durationOf(std::max(0.0f, repeatSeconds)), rt.frame_, ++rt.invokeSeq_});
}

void Behaviour::cancelInvoke(std::string_view name) {
    int idx = callIndex(name);
    if (idx < 0) return;
    std::erase_if(Runtime::current().invocations_,
                  [&](const auto& i) { return i.target == this && i.call == idx; });
}

void Behaviour::cancelInvoke() {
    std::erase_if(Runtime::current().invocations_, [&](const auto& i) { return i.target == this; });
}

bool Behaviour::isInvoking(std::string_view name) const {
    // An unknown name gives -1, which no stored entry has, so the answer is false.
    int idx = callIndex(name);
    for (const auto& i : Runtime::current().invocations_)
        if (i.target == this && i.call == idx) return true;
    return false;
}

bool Behaviour::isInvoking() const {
    for (const auto& i : Runtime::current().invocations_)
        if (i.target == this) return true;
    return false;
}

RoutineHandle Behaviour::startCoroutine(Routine routine) {
    if (!routine.valid()) return {};
    if (!gameObject() || !gameObject()->activeInHierarchy()) {
        spdlog::error("startCoroutine: '{}' is inactive; a routine needs an active object",
                      gameObject() ? gameObject()->name : "?");
        return {};
    }
    // release() hands the routine to the runtime; on the refusals above it is still held by the
    // parameter and goes with it.
    return Runtime::current().startRoutine(this, routine.release());
}

void Behaviour::stopCoroutine(const RoutineHandle& handle) {
    // Just marks the shared state as stopped, so a routine may do this to itself while it runs. An
    // empty handle is ignored.
    if (handle.state()) handle.state()->stopped = true;
}

void Behaviour::stopAllCoroutines() {
    Runtime::current().stopRoutinesOf(this);
}

// ---- CloneMap / instantiate / destroy ----

GameObject* CloneMap::map(GameObject* original) const {
    auto it = objects_.find(original);
    return it == objects_.end() ? nullptr : it->second;
}

// Unlike the overload for objects, a transform outside the copied tree maps to itself, so
// references to outside targets survive copying.
Transform* CloneMap::map(Transform* original) const {
    if (!original) return nullptr;
    GameObject* g = map(original->gameObject());
    return g ? &g->transform() : original;
}

// Copies in passes: list the source tree, make the objects and components, call onCloned(), then
// wake the result. The map handed to onCloned() is therefore complete, and components can redirect
// references to any part of the copy.
GameObject* instantiate(const GameObject& original, Transform* parent) {
    Runtime& rt = Runtime::current();
    // The source hierarchy in pre-order, each with the index of its parent, taken before
    // anything is made: the copy may be placed inside the original.
    struct Node {
        const GameObject* src;
        size_t parent;
    };
    std::vector<Node> nodes;
    // A parent is listed before its children, so its copy exists when theirs is made. A with
    // children B and D, and C under B, gives A, B, C, D with parents 0, 0, 1, 0; the root's own 0
    // is not used.
    std::function<void(const GameObject&, size_t)> collect = [&](const GameObject& g, size_t up) {
        size_t self = nodes.size();
        nodes.push_back({&g, up});
        for (Transform* child : g.transform_.children_) collect(*child->gameObject(), self);
    };
    collect(original, 0);

    // Saved rather than cleared at the end, so a copy made during another build leaves that
    // build's flag on.
    bool wasBuilding = rt.building_;
    rt.building_ = true;  // wake the copy only once it is complete
    CloneMap map;
    std::vector<Component*> copies;
    std::vector<GameObject*> made;
    made.reserve(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        const GameObject& src = *nodes[n].src;
        Transform* under = n == 0 ? parent : &made[nodes[n].parent]->transform_;
        GameObject* dst = rt.newObject(src.name, Residence::Scene, under);
        dst->tag = src.tag;
        dst->layer = src.layer;
        // Set directly, not through setActive(), which would announce an activation on a half-made
        // copy; the cached state then has to be dropped by hand.
        dst->activeSelf_ = src.activeSelf_;
        GameObject::hierarchyChanged();
        dst->transform_.localPosition = src.transform_.localPosition;
        dst->transform_.localRotation = src.transform_.localRotation;
        dst->transform_.localScale = src.transform_.localScale;
        map.objects_[&src] = dst;
        made.push_back(dst);
        for (const auto& c : src.components_) {
            if (c->destroying_) continue;
            if (!c->cloner_) {
                spdlog::error("instantiate: a component of '{}' cannot be copied; skipped",
                              src.name);
                continue;
            }
            std::unique_ptr<Component> cc = c->cloner_(*c);
            // The cloner and type details are carried over by hand so that the copy can itself be
            // copied.
            cc->cloner_ = c->cloner_;
            cc->type_ = c->type_;
            cc->typeNumber_ = c->typeNumber_;
            Component* copied = dst->attach(std::move(cc));
            map.components_[c.get()] = copied;
            copies.push_back(copied);
        }
    }
    GameObject* result = made.front();
    // The copied local values were relative to the original's parent; without one they would place
    // the copy elsewhere, so the world pose is set instead.
    if (!parent && original.transform_.parent()) {
        result->transform_.setPosition(original.transform_.position());
        result->transform_.setRotation(original.transform_.rotation());
    }
    rt.building_ = wasBuilding;
    // An earlier onCloned() may have removed a component, hence the check before each call.
    for (Component* c : copies)
        if (isAlive(c)) c->onCloned(map);
    if (!wasBuilding && result->activeInHierarchy()) rt.wake(result);
    return result;
}

// With no delay the object is marked at once, so GameObject::find() skips it although removal
// waits in the queue. With a delay it stays findable meanwhile. The queue holds the id, not a
// pointer, as the object may be gone by then.
void destroy(GameObject* object, float delaySeconds) {
    if (!isAlive(object)) return;
    Runtime& rt = Runtime::current();
    if (delaySeconds <= 0.0f) object->destroying_ = true;
    rt.destroyQueue_.push_back(
        {object->instanceId(), rt.time_ + wait::durationOf(std::max(0.0f, delaySeconds))});
}

void destroy(Component* component) {
    if (!isAlive(component)) return;
    // The mark keeps instantiate() from copying a component that is waiting for removal.
    component->destroying_ = true;
    Runtime::current().componentDestroyQueue_.push_back(component);
}

// Applies to the whole tree from the root down, even when called on a child, so that no part of it
// stays tied to a scene.
void dontDestroyOnLoad(GameObject* object) {
    if (!isAlive(object)) return;
    Transform* root = object->transform().root();
    std::function<void(Transform*)> mark = [&](Transform* t) {
        t->gameObject()->residence_ = Residence::Persistent;
        t->gameObject()->sceneHandle_ = -1;
        for (Transform* c : t->children_) mark(c);
    };
    mark(root);
    // Residence decides whether a root counts as a template, so cached active states have to be
    // worked out again.
    GameObject::hierarchyChanged();
}

}  // namespace engine
