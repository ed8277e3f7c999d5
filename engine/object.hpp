// Scene objects, transforms and components.
//
// A GameObject has a name, an active flag, a Transform (parent, ordered children, local
// position/rotation/scale) and an ordered list of components. Behaviours are components with
// lifecycle messages (Awake, OnEnable, Start, Update, LateUpdate, OnDisable, OnDestroy,
// OnTriggerEnter, OnApplicationPause, OnApplicationQuit), delayed calls by name and routines.
// Objects are owned by the Runtime; destruction is deferred to the end of the frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/math.hpp"
#include "engine/routine.hpp"

namespace engine {

class GameObject;
class Component;
class Behaviour;
class Collider;
class Runtime;
class CloneMap;

using ObjectId = std::uint64_t;

// Common base of everything the runtime owns: a unique id that is never reused, so a weak
// reference (Ref) can tell whether its target still exists.
class Object {
  public:
    virtual ~Object() = default;
    ObjectId instanceId() const { return id_; }

  protected:
    Object();
    Object(const Object&);  // a copy gets a fresh id
    Object& operator=(const Object&) = delete;

  private:
    ObjectId id_;
};

// True while the object with this id exists (until the end of the frame it was destroyed in).
bool isAlive(ObjectId id);
inline bool isAlive(const Object* o) {
    return o && isAlive(o->instanceId());
}

// A weak reference: get() is null once the target was destroyed.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(T* p) : ptr_(p), id_(p ? p->instanceId() : 0) {}  // NOLINT: implicit on purpose
    T* get() const { return ptr_ && isAlive(id_) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }

  private:
    T* ptr_ = nullptr;
    ObjectId id_ = 0;
};

enum class Space { Self, World };

// Position, rotation and scale of a GameObject relative to its parent.
class Transform {
  public:
    explicit Transform(GameObject* owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::one();

    GameObject* gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world pose is kept, else the local pose.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* getChild(int index) const;
    // A child by name; "a/b" walks down the path. Null when not found.
    Transform* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    Transform* root();
    bool isChildOf(const Transform* other) const;

    // The world pose. A root object's is its local pose, read here without a call (the frame's
    // hot paths ask the traffic's roots many times a frame).
    Vector3 position() const { return parent_ ? childPosition() : localPosition; }
    void setPosition(Vector3 p) {
        if (parent_) {
            setChildPosition(p);
        } else {
            localPosition = p;
        }
    }
    Quaternion rotation() const { return parent_ ? childRotation() : localRotation; }
    void setRotation(Quaternion q) {
        if (parent_) {
            setChildRotation(q);
        } else {
            localRotation = q;
        }
    }
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void setEulerAngles(Vector3 e) { setRotation(Quaternion::euler(e)); }
    Vector3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void setLocalEulerAngles(Vector3 e) { localRotation = Quaternion::euler(e); }
    Vector3 lossyScale() const { return parent_ ? childLossyScale() : localScale; }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    // Turns the transform so its forward is `dir` (world space).
    void setForward(Vector3 dir) { setRotation(Quaternion::lookRotation(dir, Vector3::up())); }
    void lookAt(Vector3 target, Vector3 worldUp = Vector3::up());
    void lookAt(const Transform& target, Vector3 worldUp = Vector3::up()) {
        lookAt(target.position(), worldUp);
    }
    void translate(Vector3 delta, Space space = Space::Self);
    void rotate(Vector3 eulerDegrees, Space space = Space::Self);

    Vector3 transformPoint(Vector3 local) const;
    Vector3 inverseTransformPoint(Vector3 world) const;
    Vector3 transformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 inverseTransformDirection(Vector3 world) const { return rotation().inverse() * world; }

  private:
    friend class GameObject;
    friend class Runtime;
    friend GameObject* instantiate(const GameObject&, Transform*);
    friend void dontDestroyOnLoad(GameObject*);
    void detachFromParent();
    // The world pose of an object with a parent.
    Vector3 childPosition() const;
    void setChildPosition(Vector3 p);
    Quaternion childRotation() const;
    void setChildRotation(Quaternion q);
    Vector3 childLossyScale() const;

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

// Where an object lives: a loaded scene, the survive-scene-loads set, or the template store
// (templates are never active in the hierarchy and receive no messages).
enum class Residence { Scene, Persistent, Template };

class GameObject final : public Object {
  public:
    // Creates an object in the active scene (or under `parent`).
    static GameObject* create(std::string name, Transform* parent = nullptr);
    // Creates a template: an object outside every scene, to be copied with instantiate().
    static GameObject* createTemplate(std::string name);
    // The first active object with this name in the loaded scenes, or null.
    static GameObject* find(std::string_view name);

    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    bool activeSelf() const { return activeSelf_; }
    // Read without a call while nothing in any hierarchy changed since the last answer (the
    // frame loop asks for every behaviour, every frame).
    bool activeInHierarchy() const {
        return activeAt_ == hierarchyChanges_ ? active_ : workOutActive();
    }
    void setActive(bool active);
    Residence residence() const { return residence_; }
    int sceneHandle() const { return sceneHandle_; }
    bool isDestroying() const { return destroying_; }

    template <class T, class... Args>
    T* addComponent(Args&&... args);
    template <class T>
    T* getComponent() const;
    template <class T>
    std::vector<T*> getComponents() const;
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Runtime;
    friend class Transform;
    friend class Component;
    friend class Behaviour;
    friend GameObject* instantiate(const GameObject&, Transform*);
    friend void destroy(GameObject*, float);
    friend void dontDestroyOnLoad(GameObject*);
    explicit GameObject(std::string name);
    Component* attach(std::unique_ptr<Component> c);
    // The component as a T, or null. Whether a concrete component type is a T is worked out
    // once per thread with dynamic_cast and then read from a table, so the lookups that run
    // every frame stay cheap.
    template <class T>
    static T* as(Component* c);

    // Every change to what activeInHierarchy() reads (an object's own active flag, a parent,
    // a residence) counts here; an object keeps its last answer with the count it was worked
    // out at, so the checks the frame loop makes for each behaviour stay cheap.
    static void hierarchyChanged() { ++hierarchyChanges_; }
    bool workOutActive() const;
    static inline std::uint64_t hierarchyChanges_ = 1;

    Transform transform_{this};
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroying_ = false;
    Residence residence_ = Residence::Scene;
    int sceneHandle_ = 0;
    size_t slot_ = 0;  // index in the runtime's object list
    mutable std::uint64_t activeAt_ = 0;
    mutable bool active_ = false;
};

// Base of everything attached to a GameObject.
class Component : public Object {
  public:
    GameObject* gameObject() const { return owner_; }
    Transform& transform() const { return owner_->transform(); }
    const std::string& name() const { return owner_->name; }
    template <class T>
    T* getComponent() const {
        return owner_->getComponent<T>();
    }
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        return owner_->getComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* getComponentInParent() const {
        return owner_->getComponentInParent<T>();
    }
    // Called on the copy after instantiate() copied a whole hierarchy, so references into the
    // copied hierarchy can be re-pointed at the new objects.
    virtual void onCloned(const CloneMap&) {}
    // True once destroy() was called on it (it goes at the end of the frame).
    bool isDestroying() const { return destroying_; }

  protected:
    Component() = default;
    Component(const Component& o) : Object(o) {}

  private:
    friend class GameObject;
    friend class Runtime;
    friend GameObject* instantiate(const GameObject&, Transform*);
    friend void destroy(Component*);
    using CloneFn = std::unique_ptr<Component> (*)(const Component&);
    virtual bool isBehaviour() const { return false; }

    GameObject* owner_ = nullptr;
    CloneFn cloner_ = nullptr;
    std::type_index type_ = typeid(void);
    std::uint32_t typeNumber_ = 0;  // of the concrete type; 0 when unknown
    bool destroying_ = false;
};

// Maps objects of a copied hierarchy to their copies.
class CloneMap {
  public:
    GameObject* map(GameObject* original) const;
    Transform* map(Transform* original) const;
    template <class T>
    T* map(T* original) const;  // a component of the copied hierarchy → the same on the copy

  private:
    friend GameObject* instantiate(const GameObject&, Transform*);
    std::unordered_map<const GameObject*, GameObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

// A component with lifecycle messages, delayed calls by name and routines.
class Behaviour : public Component {
  public:
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const {
        return enabled_ && gameObject() && gameObject()->activeInHierarchy();
    }

    // Lifecycle messages, overridden by game components. The empty Update and LateUpdate mark
    // the behaviour at their first call, and the frame loop passes it over from then on (an
    // override never calls them).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {
        ownUpdate_ = false;
        ++ownMessagesLost_;
    }
    virtual void LateUpdate() {
        ownLateUpdate_ = false;
        ++ownMessagesLost_;
    }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationQuit() {}

    // Delayed calls by name. A name is registered once with the member function it runs:
    //   registerCall<&GameController::ShowFailUi>("ShowFailUi");
    // invoke() resolves the name to that handle; unknown names are logged and ignored.
    template <auto Method>
    void registerCall(std::string name);
    void invoke(std::string_view name, float delaySeconds);
    void invokeRepeating(std::string_view name, float delaySeconds, float repeatSeconds);
    void cancelInvoke(std::string_view name);
    void cancelInvoke();
    bool isInvoking(std::string_view name) const;
    bool isInvoking() const;
    // Runs a registered call at once (a tween's completion); false when the name is not
    // registered on this behaviour.
    bool callNow(std::string_view name) {
        int i = callIndex(name);
        if (i < 0) return false;
        calls_[static_cast<size_t>(i)].thunk(this);
        return true;
    }

    // Routines run until they finish, are stopped, or their object is deactivated or destroyed.
    // A started routine runs at once up to its first wait.
    RoutineHandle startCoroutine(Routine routine);
    void stopCoroutine(const RoutineHandle& handle);
    void stopAllCoroutines();

  protected:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), enabled_(o.enabled_), calls_(o.calls_) {}

  private:
    friend class Runtime;
    friend class GameObject;
    bool isBehaviour() const override { return true; }
    int callIndex(std::string_view name) const;

    using CallThunk = void (*)(Behaviour*);
    struct NamedCall {
        std::string name;
        CallThunk thunk;
    };
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledNotified_ = false;  // OnEnable sent without a matching OnDisable yet
    bool startQueued_ = false;
    bool ownUpdate_ = true;  // false once the empty Update ran: the class has none of its own
    bool ownLateUpdate_ = true;
    // Counts the behaviours found to have no Update or LateUpdate of their own, so the frame
    // loop knows when its lists of those that do are out of date (the frame loop's thread).
    static inline std::uint64_t ownMessagesLost_ = 0;
    std::vector<NamedCall> calls_;
};

// Copies a GameObject (a template or a scene object) with its children and components.
// The copy goes under `parent`, or into the active scene; it wakes at once when active.
GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
// Destroys an object or a component at the end of this frame, or after a delay in scaled
// seconds.
void destroy(GameObject* object, float delaySeconds = 0.0f);
void destroy(Component* component);
// Keeps a root object (and its children) alive across scene loads.
void dontDestroyOnLoad(GameObject* object);

// ---- template definitions ----

namespace detail {
std::uint32_t nextComponentTypeNumber();
// A small number for each concrete component type, handed out on first use.
template <class T>
std::uint32_t componentTypeNumber() {
    static const std::uint32_t number = nextComponentTypeNumber();
    return number;
}

template <class T>
struct MemberClass;
template <class C>
struct MemberClass<void (C::*)()> {
    using type = C;
};
}  // namespace detail

template <class T, class... Args>
T* GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "addComponent needs a Component type");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Component* base = raw;
    base->type_ = typeid(T);
    base->typeNumber_ = detail::componentTypeNumber<T>();
    if constexpr (std::is_copy_constructible_v<T>) {
        base->cloner_ = [](const Component& src) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(src));
        };
    }
    attach(std::move(c));
    return raw;
}

template <class T>
T* GameObject::as(Component* c) {
    if constexpr (!std::is_base_of_v<Component, T>) {
        return dynamic_cast<T*>(c);
    } else {
        const std::uint32_t n = c->typeNumber_;
        if (n == 0) return dynamic_cast<T*>(c);
        // 0: not worked out yet, 1: is a T, 2: is not.
        thread_local std::vector<std::uint8_t> known;
        if (n >= known.size()) known.resize(n + 16, 0);
        std::uint8_t& k = known[n];
        if (k == 0) k = dynamic_cast<T*>(c) ? 1 : 2;
        return k == 1 ? static_cast<T*>(c) : nullptr;
    }
}

template <class T>
T* GameObject::getComponent() const {
    for (const auto& c : components_) {
        if (c->destroying_) continue;
        if (auto* t = as<T>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c->destroying_) continue;
        if (auto* t = as<T>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = getComponent<T>()) return t;
    for (Transform* child : transform_.children_) {
        if (T* t = child->gameObject()->getComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (T* t : getComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children_) {
        for (T* t : child->gameObject()->getComponentsInChildren<T>(includeInactive))
            out.push_back(t);
    }
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (T* c = t->gameObject()->getComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
T* CloneMap::map(T* original) const {
    if (!original) return nullptr;
    if (!map(original->gameObject())) return original;  // outside the copied hierarchy: keep it
    auto it = components_.find(original);
    return it == components_.end() ? nullptr : dynamic_cast<T*>(it->second);
}

template <auto Method>
void Behaviour::registerCall(std::string name) {
    using C = typename detail::MemberClass<decltype(Method)>::type;
    static_assert(std::is_base_of_v<Behaviour, C>, "registerCall needs a Behaviour member");
    CallThunk thunk = [](Behaviour* b) { (static_cast<C*>(b)->*Method)(); };
    for (auto& c : calls_) {
        if (c.name == name) {
            c.thunk = thunk;
            return;
        }
    }
    calls_.push_back({std::move(name), thunk});
}

}  // namespace engine
