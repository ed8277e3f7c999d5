#include "engine/physics.hpp"

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/components.hpp"

namespace engine {

namespace {

PhysicsWorld* gCurrentWorld = nullptr;

// Bullet's default margin, shrunk for boxes thinner than twice that.
constexpr float kBoxMargin = 0.04f;
// Smallest half extent a box may have (a zero-sized box would break the collision tests).
constexpr float kMinHalfExtent = 1e-3f;
// Bodies lighter than this are given this mass (Bullet reads mass 0 as immovable).
constexpr float kMinMass = 1e-3f;

btVector3 toBt(Vector3 v) {
    return {v.x, v.y, v.z};
}
Vector3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(Quaternion q) {
    Quaternion n = q.normalized();
    return {n.x, n.y, n.z, n.w};
}
Quaternion fromBt(const btQuaternion& q) {
    return Quaternion{q.x(), q.y(), q.z(), q.w()}.normalized();
}
btTransform poseOf(const Transform& t) {
    return btTransform(toBt(t.rotation()), toBt(t.position()));
}
Vector3 absolute(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
// Drag in 1/s (velocity falls as e^(-drag·t)) to Bullet's damping (the fraction of velocity
// lost per second), so a drag means the same whatever the step.
float dampingFromDrag(float drag) {
    return drag > 0.0f ? 1.0f - std::exp(-drag) : 0.0f;
}

// A box with its offset inside a compound (the compound's origin is the object's).
struct BoxShapes {
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> compound;
};

// A static triangle mesh baked in world space, with what it was built from.
struct MeshShapes {
    std::vector<float> corners;  // x, y, z of every world-space vertex
    std::vector<int> indices;
    int outOfRange = 0;  // triangles skipped for out-of-range indices
    // One thin box under each triangle, its top face in the triangle's plane: a thrown box
    // meets the surface box to box, which costs a small part of a test against triangles and
    // still gives a full contact patch, so it settles flat. Reserved for every triangle before
    // the first is added, so the boxes never move.
    std::vector<btBoxShape> slabs;
    // The boxes of runs of neighbouring triangles, each run its own compound, so the tree over
    // the runs stays small and quick to build.
    std::vector<std::unique_ptr<btCompoundShape>> runs;
    std::unique_ptr<btCompoundShape> shape;  // null when no triangle was usable
};

// Triangles per run of boxes.
constexpr int kSlabsPerRun = 32;

// How deep the boxes under a mesh's triangles reach.
constexpr float kSlabDepth = 0.5f;

// The box under triangle a, b, c: the smallest rectangle around the triangle that has one side
// along an edge, reaching kSlabDepth below the triangle's plane (downwards, whichever way the
// triangle is wound). For the two halves of a rectangular quad it is the quad itself.
void addSlab(btCompoundShape& compound, std::vector<btBoxShape>& slabs, const btVector3& a,
             const btVector3& b, const btVector3& c) {
    btVector3 normal = (b - a).cross(c - a);
    normal.normalize();
    if (normal.y() < 0) normal = -normal;  // the box goes under the surface, whatever the winding
    const btVector3 corners[3] = {a, b, c};
    float bestArea = 0;
    btVector3 bestU(0, 0, 0), bestV(0, 0, 0), bestMin(0, 0, 0), bestMax(0, 0, 0);
    for (int e = 0; e < 3; ++e) {
        btVector3 u = corners[(e + 1) % 3] - corners[e];
        if (u.length2() <= 1e-12f) continue;
        u.normalize();
        const btVector3 v = normal.cross(u);
        btVector3 lo(1e30f, 1e30f, 0), hi(-1e30f, -1e30f, 0);
        for (const btVector3& p : corners) {
            const float x = p.dot(u), y = p.dot(v);
            lo.setValue(std::min(lo.x(), x), std::min(lo.y(), y), 0);
            hi.setValue(std::max(hi.x(), x), std::max(hi.y(), y), 0);
        }
        const float area = (hi.x() - lo.x()) * (hi.y() - lo.y());
        if (bestArea == 0 || area < bestArea) {
            bestArea = area;
            bestU = u;
            bestV = v;
            bestMin = lo;
            bestMax = hi;
        }
    }
    const float plane = a.dot(normal);
    const btVector3 half((bestMax.x() - bestMin.x()) * 0.5f + kBoxMargin,
                         (bestMax.y() - bestMin.y()) * 0.5f + kBoxMargin, kSlabDepth * 0.5f);
    const btVector3 centre = bestU * ((bestMin.x() + bestMax.x()) * 0.5f) +
                             bestV * ((bestMin.y() + bestMax.y()) * 0.5f) +
                             normal * (plane - kSlabDepth * 0.5f);
    btMatrix3x3 basis(bestU.x(), bestV.x(), normal.x(), bestU.y(), bestV.y(), normal.y(), bestU.z(),
                      bestV.z(), normal.z());
    btBoxShape& box = slabs.emplace_back(half);
    compound.addChildShape(btTransform(basis, centre), &box);
}

// Collision shapes built once per process: the same box sizes and the same road come back at
// every scene load, and building a mesh's tree is the dearest part of a load. Shapes hold no
// per-body state, so bodies share them. Only the main thread steps physics; the lock keeps
// a second world on another thread safe anyway.
class ShapeCache {
  public:
    // Never destroyed: the shapes live until the process ends, and freeing them one by one at
    // exit would only cost time.
    static ShapeCache& instance() {
        static ShapeCache& cache = *new ShapeCache;
        return cache;
    }

    std::shared_ptr<const BoxShapes> box(const btVector3& half, float margin,
                                         const btVector3& offset) {
        const std::array<float, 7> key{half.x(),   half.y(),   half.z(),  margin,
                                       offset.x(), offset.y(), offset.z()};
        std::lock_guard lock(mutex_);
        for (const auto& [k, shapes] : boxes_)
            if (std::memcmp(k.data(), key.data(), sizeof key) == 0) return shapes;
        auto made = std::make_shared<BoxShapes>();
        made->box = std::make_unique<btBoxShape>(half);
        made->box->setMargin(margin);
        made->compound = std::make_unique<btCompoundShape>(false, 1);
        btTransform local = btTransform::getIdentity();
        local.setOrigin(offset);
        made->compound->addChildShape(local, made->box.get());
        if (boxes_.size() >= kMaxBoxes) boxes_.erase(boxes_.begin());
        boxes_.emplace_back(key, made);
        return made;
    }

    std::shared_ptr<const MeshShapes> mesh(std::vector<float> corners,
                                           const std::vector<int>& indices) {
        std::lock_guard lock(mutex_);
        for (auto it = meshes_.begin(); it != meshes_.end(); ++it) {
            if ((*it)->corners.size() != corners.size() || (*it)->indices != indices) continue;
            if (std::memcmp((*it)->corners.data(), corners.data(),
                            corners.size() * sizeof(float)) != 0)
                continue;
            auto hit = *it;
            meshes_.erase(it);
            meshes_.push_back(hit);  // the most recently used goes last
            return hit;
        }
        auto made = std::make_shared<MeshShapes>();
        made->corners = std::move(corners);
        made->indices = indices;
        const size_t triangles = indices.size() / 3;
        const size_t runs = (triangles + kSlabsPerRun - 1) / kSlabsPerRun;
        made->slabs.reserve(triangles);
        made->runs.reserve(runs);
        auto compound = std::make_unique<btCompoundShape>(/*enableDynamicAabbTree=*/true,
                                                          static_cast<int>(runs));
        std::unique_ptr<btCompoundShape> run;
        auto closeRun = [&] {
            if (!run) return;
            made->runs.push_back(std::move(run));
            compound->addChildShape(btTransform::getIdentity(), made->runs.back().get());
        };
        const std::vector<float>& w = made->corners;
        const int n = static_cast<int>(w.size() / 3);
        auto corner = [&](int i) {
            const size_t k = static_cast<size_t>(i) * 3;
            return btVector3(w[k], w[k + 1], w[k + 2]);
        };
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            int i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) {
                ++made->outOfRange;
                continue;
            }
            const btVector3 a = corner(i0), c = corner(i1), d = corner(i2);
            if ((c - a).cross(d - a).length2() <= 1e-12f) continue;  // degenerate
            if (!run) run = std::make_unique<btCompoundShape>(false, kSlabsPerRun);
            addSlab(*run, made->slabs, a, c, d);
            if (run->getNumChildShapes() == kSlabsPerRun) closeRun();
        }
        closeRun();
        if (!made->slabs.empty()) made->shape = std::move(compound);
        if (meshes_.size() >= kMaxMeshes) meshes_.erase(meshes_.begin());
        meshes_.push_back(made);
        return made;
    }

  private:
    static constexpr size_t kMaxBoxes = 256;
    static constexpr size_t kMaxMeshes = 4;
    std::mutex mutex_;
    std::vector<std::pair<std::array<float, 7>, std::shared_ptr<const BoxShapes>>> boxes_;
    std::vector<std::shared_ptr<const MeshShapes>> meshes_;
};

// One collider known to Bullet.
struct Body {
    enum class Kind { Box, Mesh };

    ObjectId colliderId = 0;
    ObjectId objectId = 0;
    Collider* collider = nullptr;
    GameObject* object = nullptr;
    Kind kind = Kind::Box;

    bool inWorld = false;
    bool trigger = false;
    bool dynamic = false;
    // The collider a dynamic rigid body simulates: the first enabled collider of its object.
    // The object's other colliders keep following the object.
    bool primary = false;
    float appliedMass = 0.0f;
    // The pose written back to the object after the last step; anything else means the object
    // was moved by hand and the body jumps there.
    Vector3 writtenPosition;
    Quaternion writtenRotation;

    // What the shape was built from; a change rebuilds it.
    Vector3 keySize, keyCenter, keyScale;
    int keyRevision = -1, keyMeshRevision = -1;
    size_t keyVertices = 0, keyIndices = 0;
    bool shapeBuilt = false;
    bool warnedNoShape = false;
    bool warnedDynamicMesh = false;
    // A mesh is baked in world space at this pose of its object; the body carries the motion
    // of the object since then.
    btTransform meshBuildPoseInverse = btTransform::getIdentity();

    // The object's rigid body as Collider::attachedRigidbody() finds it, looked up again after
    // a rigid body was added to or removed from the object, or once it is being destroyed.
    Rigidbody* rigidbody = nullptr;
    bool rigidbodyKnown = false;

    // Bodies that follow their object and have not moved for a while sleep: Bullet then skips
    // their bounds. stillSteps counts the steps their pose stayed the same.
    int stillSteps = 0;
    bool sleeping = false;

    // Declared in destruction order: the body goes before its shapes. Shapes are shared
    // between bodies and scene loads (see ShapeCache).
    std::shared_ptr<const BoxShapes> boxShapes;
    std::shared_ptr<const MeshShapes> meshShapes;
    std::unique_ptr<btRigidBody> body;

    btCollisionShape* shape() const {
        if (kind == Kind::Mesh) return meshShapes->shape.get();
        return boxShapes->compound.get();
    }
    const btBoxShape& box() const { return *boxShapes->box; }
};

// What a component is to the world. Every component added or removed in a scene is asked, so
// the answer is worked out once per concrete type (with dynamic_cast) and then looked up.
enum class Role : std::uint8_t { None, Rigidbody, Box, Mesh };

Role roleOf(Component* c) {
    thread_local std::unordered_map<const std::type_info*, Role> roles;
    const std::type_info* type = &typeid(*c);
    if (const auto it = roles.find(type); it != roles.end()) return it->second;
    Role role = Role::None;
    if (dynamic_cast<Rigidbody*>(c)) {
        role = Role::Rigidbody;
    } else if (dynamic_cast<BoxCollider*>(c)) {
        role = Role::Box;
    } else if (dynamic_cast<MeshCollider*>(c)) {
        role = Role::Mesh;
    }
    roles.emplace(type, role);
    return role;
}

const Body* bodyOf(const btCollisionObject* o) {
    return static_cast<const Body*>(o->getUserPointer());
}

// Lets trigger pairs through even when both bodies are static or kinematic (Bullet would skip
// those), keeps colliders of one object apart, and skips solid pairs that cannot move each
// other.
class TriggerDispatcher : public btCollisionDispatcher {
  public:
    using btCollisionDispatcher::btCollisionDispatcher;

    // Layer pairs whose triggers report no entries (PhysicsWorld::ignoreLayerTriggers).
    std::array<std::uint64_t, PhysicsWorld::kLayers> quietLayers{};

    bool quiet(const Body& a, const Body& b) const {
        const int la = a.object->layer, lb = b.object->layer;
        return la >= 0 && lb >= 0 && la < PhysicsWorld::kLayers && lb < PhysicsWorld::kLayers &&
               ((quietLayers[static_cast<size_t>(la)] >> lb) & 1u) != 0;
    }

    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        const Body* ba = bodyOf(a);
        const Body* bb = bodyOf(b);
        if (ba && bb) {
            if (ba->objectId == bb->objectId) return false;
            // Triggers that are not simulated skip the static mesh (the road surface): every
            // body rests on it, and those pairs would cost a narrow-phase test each frame.
            bool meshPair = ba->kind == Body::Kind::Mesh || bb->kind == Body::Kind::Mesh;
            if (meshPair && !ba->dynamic && !bb->dynamic) return false;
            if (ba->trigger || bb->trigger) return true;
        }
        if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }

    bool needsResponse(const btCollisionObject* a, const btCollisionObject* b) override {
        const Body* ba = bodyOf(a);
        const Body* bb = bodyOf(b);
        if (ba && bb && (ba->objectId == bb->objectId || ba->trigger || bb->trigger)) return false;
        return btCollisionDispatcher::needsResponse(a, b);
    }
};

// Bullet's box-box test, but for two following triggers on quiet layers: nothing can push them
// and their entries are not reported, so the contact points are not worked out. The pair keeps
// its algorithm and its (empty) manifold for as long as Bullet's own test would, so the pairs
// and manifolds around it stay as they are.
class QuietBoxBoxAlgorithm : public btBoxBoxCollisionAlgorithm {
  public:
    using btBoxBoxCollisionAlgorithm::btBoxBoxCollisionAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0Wrap,
                          const btCollisionObjectWrapper* body1Wrap,
                          const btDispatcherInfo& dispatchInfo,
                          btManifoldResult* resultOut) override {
        const Body* a = bodyOf(body0Wrap->getCollisionObject());
        const Body* b = bodyOf(body1Wrap->getCollisionObject());
        if (a && b && a->trigger && b->trigger && !a->dynamic && !b->dynamic &&
            static_cast<const TriggerDispatcher*>(m_dispatcher)->quiet(*a, *b))
            return;
        btBoxBoxCollisionAlgorithm::processCollision(body0Wrap, body1Wrap, dispatchInfo, resultOut);
    }

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(
            btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0Wrap,
            const btCollisionObjectWrapper* body1Wrap) override {
            void* at = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(QuietBoxBoxAlgorithm));
            return new (at) QuietBoxBoxAlgorithm(nullptr, ci, body0Wrap, body1Wrap);
        }
    };
};
static_assert(sizeof(QuietBoxBoxAlgorithm) == sizeof(btBoxBoxCollisionAlgorithm));

// Bullet's world, but for the velocities of kinematic bodies: Bullet works them out from each
// step's motion for the solver, which has work only with a dynamic body in the world. Until
// one is there, a kinematic body just keeps its pose as the start of its next motion, as
// Bullet's own pass leaves it, so the step that brings a dynamic body in works out the same
// velocities as if they had been kept all along (the road and the traffic are kinematic; only
// a crash throws dynamic bodies).
//
// While every body is kinematic (no crash under way) a step has nothing to solve: the islands,
// the solver, the integration and the sleep bookkeeping only touch dynamic bodies, and gravity
// and forces are only applied to them. Such a step runs the collision detection (the triggers)
// alone and leaves each body's values as the full step would. Bodies never carry a motion
// state, so there is nothing to synchronise after a step.
class World : public btDiscreteDynamicsWorld {
  public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void synchronizeMotionStates() override {}

    void applyGravity() override {
        if (!kinematicOnly_) btDiscreteDynamicsWorld::applyGravity();
    }

    // The last call of a step: what the step found out about its bodies ends with it.
    void clearForces() override {
        if (!kinematicOnly_) btDiscreteDynamicsWorld::clearForces();
        kinematicOnly_ = false;
    }

  protected:
    // The first call of a step.
    void saveKinematicState(btScalar timeStep) override {
        kinematicOnly_ = false;
        const btCollisionObjectArray& objects = getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            if (!objects[i]->isStaticOrKinematicObject()) {
                btDiscreteDynamicsWorld::saveKinematicState(timeStep);
                return;
            }
        }
        kinematicOnly_ = m_constraints.size() == 0 && m_actions.size() == 0 &&
                         m_predictiveManifolds.size() == 0 && !m_internalPreTickCallback &&
                         !m_internalTickCallback;
        if (timeStep == btScalar(0)) return;
        for (int i = 0; i < objects.size(); ++i) {
            btRigidBody* body = btRigidBody::upcast(objects[i]);
            if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
                body->setInterpolationWorldTransform(body->getWorldTransform());
        }
    }

    void internalSingleStepSimulation(btScalar timeStep) override {
        if (!kinematicOnly_) {
            btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
            return;
        }
        btDispatcherInfo& dispatchInfo = getDispatchInfo();
        dispatchInfo.m_timeStep = timeStep;
        dispatchInfo.m_stepCount = 0;
        dispatchInfo.m_debugDraw = getDebugDrawer();
        // The predictive-contact and integration passes leave every body's hit fraction at 1.
        const btCollisionObjectArray& objects = getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) objects[i]->setHitFraction(1.0f);
        performDiscreteCollisionDetection();
        getSolverInfo().m_timeStep = timeStep;
    }

  private:
    // Set for the step under way when every body is kinematic and nothing else (constraints,
    // actions, predictive contacts, tick callbacks) asks for the full step.
    bool kinematicOnly_ = false;
};

}  // namespace

// ---- Collider and Rigidbody ----

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject() ? gameObject()->getComponent<Rigidbody>() : nullptr;
}

void Rigidbody::setKinematic(bool k) {
    kinematic_ = k;
}

void Rigidbody::addForce(Vector3 force, ForceMode mode) {
    (mode == ForceMode::Force ? pendingForce_ : pendingImpulse_) += force;
}

void Rigidbody::addTorque(Vector3 torque, ForceMode mode) {
    (mode == ForceMode::Force ? pendingTorque_ : pendingAngularImpulse_) += torque;
}

Vector3 Rigidbody::velocity() const {
    if (velocityOverride_) return velocityValue_;
    return kinematic_ ? Vector3::zero() : lastVelocity_;
}

void Rigidbody::setVelocity(Vector3 v) {
    velocityOverride_ = true;
    velocityValue_ = v;
}

Vector3 Rigidbody::angularVelocity() const {
    return kinematic_ ? Vector3::zero() : lastAngularVelocity_;
}

// ---- PhysicsWorld ----

// Bullet's pools of contact manifolds and collision algorithms hold 4096 of each by default,
// 4.4 MB whose pages are all written when the pools' free lists are set up. A race has at most
// a few dozen overlapping pairs and under ten manifolds at once (4 levels, with crashes); past
// the pool Bullet takes further ones from the heap, with the same results.
namespace {
btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 128;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
    return info;
}
}  // namespace

struct PhysicsWorld::Impl {
    using Pair = std::pair<ObjectId, ObjectId>;  // collider ids, smaller first

    btDefaultCollisionConfiguration config{poolSizes()};
    TriggerDispatcher dispatcher{&config};
    QuietBoxBoxAlgorithm::CreateFunc quietBoxBox;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    World world{&dispatcher, &broadphase, &solver, &config};

    // Every box and mesh collider attached to an object, by collider id (ids only grow, so
    // this is also the order they were added in). Those whose object is active and that are
    // enabled have a Bullet body.
    struct Registered {
        ObjectId colliderId = 0;
        Collider* collider = nullptr;
        GameObject* object = nullptr;
        Body::Kind kind = Body::Kind::Box;
        bool alone = true;  // the only registered collider of its object
        std::unique_ptr<Body> body;
    };
    std::vector<Registered> registry;
    // Registered collider ids of each object, in component order.
    std::unordered_map<ObjectId, std::vector<ObjectId>> byObject;
    std::set<Pair> overlapping;

    Impl() {
        world.setGravity(btVector3(0, 0, 0));  // each body gets its own gravity
        // Boxes meet the road's triangles face to face (a full contact patch at once, not a
        // point a frame), so a landing box settles flat instead of rocking.
        world.getDispatchInfo().m_enableSatConvex = true;
        dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE,
                                               &quietBoxBox);
        // Only bodies that are awake get their bounds refreshed each step.
        world.setForceUpdateAllAabbs(false);
        // Bounds in the tree reach a body's length ahead of its motion, so a vehicle moving a
        // few tenths of a unit a step is re-filed every few steps instead of every step.
        broadphase.setVelocityPrediction(2.0f);
    }
    ~Impl() {
        for (auto& r : registry)
            if (r.body) detach(*r.body);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void detach(Body& b) {
        if (b.inWorld) world.removeRigidBody(b.body.get());
        b.inWorld = false;
    }

    void attach(Body& b) {
        if (!b.body || b.inWorld) return;
        int group = b.dynamic ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
        // Every pair reaches the dispatcher, which decides what is tested.
        world.addRigidBody(b.body.get(), group, btBroadphaseProxy::AllFilter);
        b.inWorld = true;
    }

    Rigidbody* rigidbodyOf(Body& b) {
        if (!b.rigidbodyKnown || (b.rigidbody && b.rigidbody->isDestroying())) {
            b.rigidbody = b.collider->attachedRigidbody();
            b.rigidbodyKnown = true;
        }
        return b.rigidbody;
    }
    // A rigid body came or went on `c`'s object: its colliders look theirs up again.
    void rigidbodyChanged(Component* c) {
        if (roleOf(c) != Role::Rigidbody || !c->gameObject()) return;
        auto list = byObject.find(c->gameObject()->instanceId());
        if (list == byObject.end()) return;
        for (ObjectId id : list->second)
            if (Registered* r = find(id); r && r->body) r->body->rigidbodyKnown = false;
    }

    Registered* find(ObjectId colliderId) {
        auto it =
            std::lower_bound(registry.begin(), registry.end(), colliderId,
                             [](const Registered& r, ObjectId id) { return r.colliderId < id; });
        return it != registry.end() && it->colliderId == colliderId ? &*it : nullptr;
    }

    void add(Component* c) {
        const Role role = roleOf(c);
        if (role != Role::Box && role != Role::Mesh) return;
        Registered r;
        r.colliderId = c->instanceId();
        r.collider = static_cast<Collider*>(c);
        const Body::Kind kind = role == Role::Box ? Body::Kind::Box : Body::Kind::Mesh;
        r.object = c->gameObject();
        r.kind = kind;
        auto at =
            std::upper_bound(registry.begin(), registry.end(), r.colliderId,
                             [](ObjectId id, const Registered& e) { return id < e.colliderId; });
        registry.insert(at, std::move(r));
        auto& siblings = byObject[c->gameObject()->instanceId()];
        siblings.insert(std::upper_bound(siblings.begin(), siblings.end(), c->instanceId()),
                        c->instanceId());
        markAlone(siblings);
    }

    void markAlone(const std::vector<ObjectId>& siblings) {
        for (ObjectId id : siblings)
            if (Registered* s = find(id)) s->alone = siblings.size() == 1;
    }

    void remove(ObjectId colliderId) {
        Registered* r = find(colliderId);
        if (!r) return;
        if (r->body) detach(*r->body);
        auto list = byObject.find(r->object->instanceId());
        registry.erase(registry.begin() + (r - registry.data()));
        if (list != byObject.end()) {
            std::erase(list->second, colliderId);
            if (list->second.empty()) {
                byObject.erase(list);
            } else {
                markAlone(list->second);
            }
        }
    }

    // Whether the collider takes part this step.
    static bool wanted(const Registered& r) {
        const GameObject& o = *r.object;
        return r.collider->enabled && !r.collider->isDestroying() && !o.isDestroying() &&
               o.residence() != Residence::Template && o.activeInHierarchy();
    }
    // The first collider of an object that takes part is the one its rigid body simulates.
    bool firstWanted(const Registered& r) {
        if (r.alone) return true;
        auto list = byObject.find(r.object->instanceId());
        if (list == byObject.end() || list->second.size() == 1) return true;
        for (ObjectId id : list->second) {
            if (id == r.colliderId) return true;
            const Registered* earlier = find(id);
            if (earlier && wanted(*earlier)) return false;
        }
        return true;
    }

    void refreshBodies();
    void sync(Body& b, const Vector3& gravity);
    void follow(Body& b);
    bool buildShape(Body& b);
    bool buildBox(Body& b);
    bool buildMesh(Body& b);
    bool shapeChanged(const Body& b) const;
    void makeDynamic(Body& b, Rigidbody& rb);
    void makeKinematic(Body& b, Rigidbody* rb);
    void setSweep(Body& b);
    void updateFlags(Body& b);
    void setMass(Body& b, float mass);
    void writeBack();
    std::set<Pair> findOverlaps() const;
    void sendEntries(const std::vector<Pair>& entries);
};

// Gives a body to each registered collider that takes part and drops the bodies of those that
// stopped (object deactivated, collider disabled or being destroyed).
void PhysicsWorld::Impl::refreshBodies() {
    for (Registered& r : registry) {
        if (!wanted(r)) {
            if (r.body) {
                detach(*r.body);
                r.body.reset();
            }
            continue;
        }
        if (!r.body) {
            r.body = std::make_unique<Body>();
            r.body->colliderId = r.colliderId;
            r.body->objectId = r.object->instanceId();
            r.body->collider = r.collider;
            r.body->object = r.object;
            r.body->kind = r.kind;
        }
        r.body->primary = firstWanted(r);
    }
}

bool PhysicsWorld::Impl::shapeChanged(const Body& b) const {
    if (!b.shapeBuilt) return true;
    const Transform& t = b.object->transform();
    if (!(t.lossyScale() == b.keyScale)) return true;
    if (b.kind == Body::Kind::Box) {
        const auto* box = static_cast<const BoxCollider*>(b.collider);
        return !(box->size == b.keySize) || !(box->center == b.keyCenter);
    }
    const auto* mc = static_cast<const MeshCollider*>(b.collider);
    if (mc->revision != b.keyRevision) return true;
    const auto* mf = b.object->getComponent<MeshFilter>();
    if (!mf) return b.keyMeshRevision != -1;
    return mf->mesh.revision != b.keyMeshRevision || mf->mesh.vertices.size() != b.keyVertices ||
           mf->mesh.triangles.size() != b.keyIndices;
}

bool PhysicsWorld::Impl::buildBox(Body& b) {
    const auto* bc = static_cast<const BoxCollider*>(b.collider);
    Vector3 scale = b.object->transform().lossyScale();
    b.keySize = bc->size;
    b.keyCenter = bc->center;
    b.keyScale = scale;
    Vector3 half = absolute(Vector3::scale(bc->size, scale)) * 0.5f;
    half = {std::max(half.x, kMinHalfExtent), std::max(half.y, kMinHalfExtent),
            std::max(half.z, kMinHalfExtent)};
    float smallest = std::min({half.x, half.y, half.z});
    b.boxShapes = ShapeCache::instance().box(toBt(half), std::min(kBoxMargin, smallest * 0.5f),
                                             toBt(Vector3::scale(bc->center, scale)));
    return true;
}

bool PhysicsWorld::Impl::buildMesh(Body& b) {
    const auto* mc = static_cast<const MeshCollider*>(b.collider);
    const Transform& t = b.object->transform();
    b.keyRevision = mc->revision;
    b.keyScale = t.lossyScale();
    const auto* mf = b.object->getComponent<MeshFilter>();
    if (!mf) {
        b.keyMeshRevision = -1;
        b.keyVertices = b.keyIndices = 0;
        if (!b.warnedNoShape)
            spdlog::warn("MeshCollider on '{}' has no MeshFilter; it collides with nothing",
                         b.object->name);
        b.warnedNoShape = true;
        return false;
    }
    const Mesh& mesh = mf->mesh;
    b.keyMeshRevision = mesh.revision;
    b.keyVertices = mesh.vertices.size();
    b.keyIndices = mesh.triangles.size();

    std::vector<float> corners;
    corners.reserve(mesh.vertices.size() * 3);
    for (const Vector3& v : mesh.vertices) {
        const Vector3 p = t.transformPoint(v);
        corners.insert(corners.end(), {p.x, p.y, p.z});
    }
    auto shapes = ShapeCache::instance().mesh(std::move(corners), mesh.triangles);
    if (shapes->outOfRange > 0)
        spdlog::warn("MeshCollider on '{}': {} triangles with out-of-range indices skipped",
                     b.object->name, shapes->outOfRange);
    if (!shapes->shape) {
        if (!b.warnedNoShape)
            spdlog::warn(
                "MeshCollider on '{}': the mesh has no triangles; it collides with nothing",
                b.object->name);
        b.warnedNoShape = true;
        return false;
    }
    b.warnedNoShape = false;
    b.meshShapes = std::move(shapes);
    b.meshBuildPoseInverse = poseOf(t).inverse();
    return true;
}

// Builds (or rebuilds) the shape and the Bullet body around it. False when the collider has
// nothing to collide with (a mesh collider without triangles).
bool PhysicsWorld::Impl::buildShape(Body& b) {
    detach(b);
    // The new shape is made before the old one goes, so a failed build keeps nothing stale.
    std::shared_ptr<const MeshShapes> oldMesh = std::move(b.meshShapes);
    std::shared_ptr<const BoxShapes> oldBox = std::move(b.boxShapes);
    b.shapeBuilt = true;
    bool ok = b.kind == Body::Kind::Box ? buildBox(b) : buildMesh(b);
    if (!ok) {
        b.body.reset();
        b.dynamic = false;
        return false;
    }
    if (!b.body) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, b.shape(), btVector3(0, 0, 0));
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        // Kinematic rather than static, so Bullet derives its velocity from its motion and
        // keeps its bounds up to date.
        b.body->setCollisionFlags(
            (b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
            ~btCollisionObject::CF_STATIC_OBJECT);
        b.body->setActivationState(DISABLE_DEACTIVATION);
        btTransform pose =
            b.kind == Body::Kind::Mesh ? btTransform::getIdentity() : poseOf(b.object->transform());
        b.body->setWorldTransform(pose);
        b.body->setInterpolationWorldTransform(pose);
        b.dynamic = false;
    } else {
        b.body->setCollisionShape(b.shape());
        if (b.dynamic) {
            setMass(b, b.appliedMass);
            setSweep(b);
        }
    }
    updateFlags(b);
    attach(b);
    return true;
}

void PhysicsWorld::Impl::updateFlags(Body& b) {
    b.trigger = b.collider->isTrigger;
    int flags = b.body->getCollisionFlags();
    if (b.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    } else {
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    }
    b.body->setCollisionFlags(flags);
}

void PhysicsWorld::Impl::setMass(Body& b, float mass) {
    btVector3 inertia(0, 0, 0);
    b.shape()->calculateLocalInertia(mass, inertia);
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
    b.appliedMass = mass;
}

// Thrown bodies must not pass through the thin road: a step that moves a body further than
// half its thinnest half extent sweeps a sphere inside the box and stops at the first hit.
void PhysicsWorld::Impl::setSweep(Body& b) {
    btVector3 h = b.box().getHalfExtentsWithMargin();
    float thinnest = std::min({h.x(), h.y(), h.z()});
    b.body->setCcdMotionThreshold(thinnest * 0.5f);
    b.body->setCcdSweptSphereRadius(thinnest * 0.9f);
}

void PhysicsWorld::Impl::makeDynamic(Body& b, Rigidbody& rb) {
    detach(b);
    b.dynamic = true;
    b.body->setCollisionFlags(b.body->getCollisionFlags() &
                              ~btCollisionObject::CF_KINEMATIC_OBJECT);
    btTransform pose = poseOf(b.object->transform());
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    setMass(b, std::max(rb.mass, kMinMass));
    b.body->setLinearVelocity(toBt(rb.velocity()));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->setInterpolationLinearVelocity(b.body->getLinearVelocity());
    b.body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    b.body->clearForces();
    setSweep(b);
    b.sleeping = false;
    b.stillSteps = 0;
    b.body->forceActivationState(DISABLE_DEACTIVATION);
    rb.velocityOverride_ = false;
    b.writtenPosition = b.object->transform().position();
    b.writtenRotation = b.object->transform().rotation();
    attach(b);
}

void PhysicsWorld::Impl::makeKinematic(Body& b, Rigidbody* rb) {
    detach(b);
    b.dynamic = false;
    b.body->setMassProps(0.0f, btVector3(0, 0, 0));  // this marks it static; undone below
    b.sleeping = false;
    b.stillSteps = 0;
    b.body->setCollisionFlags(
        (b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
        ~btCollisionObject::CF_STATIC_OBJECT);
    b.body->updateInertiaTensor();
    b.appliedMass = 0.0f;
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
    b.body->setCcdMotionThreshold(0.0f);
    b.body->clearForces();
    btTransform pose = poseOf(b.object->transform());
    b.body->setWorldTransform(pose);
    b.body->setInterpolationWorldTransform(pose);
    if (rb) {
        rb->lastVelocity_ = Vector3::zero();
        rb->lastAngularVelocity_ = Vector3::zero();
    }
    attach(b);
}

// A body that follows its object takes the object's pose. One that has kept its pose for two
// steps sleeps: the first still step lets Bullet see it at rest (its velocity becomes zero),
// after that nothing about it changes, so Bullet need not refresh its bounds. It wakes as soon
// as its object moves.
void PhysicsWorld::Impl::follow(Body& b) {
    btTransform pose = poseOf(b.object->transform());
    if (b.kind == Body::Kind::Mesh) pose = pose * b.meshBuildPoseInverse;
    if (pose == b.body->getWorldTransform()) {
        if (b.sleeping || ++b.stillSteps < 2) return;
        b.sleeping = true;
        b.body->forceActivationState(ISLAND_SLEEPING);
        return;
    }
    b.stillSteps = 0;
    if (b.sleeping) {
        b.sleeping = false;
        b.body->forceActivationState(DISABLE_DEACTIVATION);
    }
    b.body->setWorldTransform(pose);
}

void PhysicsWorld::Impl::sync(Body& b, const Vector3& gravity) {
    if (shapeChanged(b) && !buildShape(b)) return;
    if (!b.body) return;
    if (b.trigger != b.collider->isTrigger) updateFlags(b);

    Rigidbody* rb = rigidbodyOf(b);
    bool wantDynamic = rb && !rb->isKinematic() && b.primary;
    if (wantDynamic && b.kind == Body::Kind::Mesh) {
        if (!b.warnedDynamicMesh)
            spdlog::warn("MeshCollider on '{}' is static; its rigid body stays kinematic",
                         b.object->name);
        b.warnedDynamicMesh = true;
        wantDynamic = false;
    }
    if (wantDynamic && !b.dynamic) makeDynamic(b, *rb);
    if (!wantDynamic && b.dynamic) makeKinematic(b, rb);

    if (!b.dynamic) {
        // Follows its object; forces pushed on a kinematic body are dropped.
        follow(b);
        if (rb && b.primary) {
            rb->pendingForce_ = rb->pendingTorque_ = Vector3::zero();
            rb->pendingImpulse_ = rb->pendingAngularImpulse_ = Vector3::zero();
        }
        return;
    }

    // A dynamic body.
    const Transform& t = b.object->transform();
    if (!(t.position() == b.writtenPosition) || !(t.rotation() == b.writtenRotation)) {
        b.body->setWorldTransform(poseOf(t));
        b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
        b.writtenPosition = t.position();
        b.writtenRotation = t.rotation();
    }
    float mass = std::max(rb->mass, kMinMass);
    if (mass != b.appliedMass) setMass(b, mass);
    b.body->updateInertiaTensor();
    b.body->setGravity(rb->useGravity ? toBt(gravity) : btVector3(0, 0, 0));
    b.body->setDamping(dampingFromDrag(std::max(0.0f, rb->drag)),
                       dampingFromDrag(std::max(0.0f, rb->angularDrag)));
    if (rb->velocityOverride_) {
        b.body->setLinearVelocity(toBt(rb->velocityValue_));
        rb->velocityOverride_ = false;
    }
    b.body->applyCentralForce(toBt(rb->pendingForce_));
    b.body->applyTorque(toBt(rb->pendingTorque_));
    b.body->applyCentralImpulse(toBt(rb->pendingImpulse_));
    b.body->applyTorqueImpulse(toBt(rb->pendingAngularImpulse_));
    rb->pendingForce_ = rb->pendingTorque_ = Vector3::zero();
    rb->pendingImpulse_ = rb->pendingAngularImpulse_ = Vector3::zero();
}

void PhysicsWorld::Impl::writeBack() {
    for (auto& r : registry) {
        if (!r.body) continue;
        Body& b = *r.body;
        if (!b.dynamic || !b.body) continue;
        const btTransform& pose = b.body->getWorldTransform();
        Transform& t = b.object->transform();
        t.setPosition(fromBt(pose.getOrigin()));
        t.setRotation(fromBt(pose.getRotation()));
        b.writtenPosition = t.position();
        b.writtenRotation = t.rotation();
        if (Rigidbody* rb = rigidbodyOf(b)) {
            rb->lastVelocity_ = fromBt(b.body->getLinearVelocity());
            rb->lastAngularVelocity_ = fromBt(b.body->getAngularVelocity());
        }
    }
}

std::set<PhysicsWorld::Impl::Pair> PhysicsWorld::Impl::findOverlaps() const {
    std::set<Pair> now;
    const int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const Body* a = bodyOf(m->getBody0());
        const Body* b = bodyOf(m->getBody1());
        if (!a || !b || a->objectId == b->objectId) continue;
        if (!a->trigger && !b->trigger) continue;
        if (dispatcher.quiet(*a, *b)) continue;
        bool touching = false;
        for (int p = 0; p < m->getNumContacts() && !touching; ++p)
            touching = m->getContactPoint(p).getDistance() <= 0.0f;
        if (!touching) continue;
        now.insert(std::minmax(a->colliderId, b->colliderId));
    }
    return now;
}

void PhysicsWorld::Impl::sendEntries(const std::vector<Pair>& entries) {
    struct Receiver {
        Behaviour* behaviour;
        ObjectId id;
    };
    auto deliver = [](Collider* self, Collider* other) {
        if (!isAlive(self) || !isAlive(other)) return;
        std::vector<Receiver> receivers;
        for (Behaviour* beh : self->gameObject()->getComponents<Behaviour>())
            receivers.push_back({beh, beh->instanceId()});
        ObjectId otherId = other->instanceId();
        for (const Receiver& r : receivers) {
            if (!isAlive(r.id) || !isAlive(otherId)) continue;
            if (!r.behaviour->isActiveAndEnabled()) continue;
            r.behaviour->OnTriggerEnter(*other);
        }
    };
    for (const Pair& p : entries) {
        // Earlier handlers may have destroyed either side: check both before every delivery.
        const Registered* ra = find(p.first);
        const Registered* rb = find(p.second);
        if (!ra || !rb || !ra->body || !rb->body) continue;
        Collider* a = ra->collider;
        Collider* b = rb->collider;
        ObjectId aId = p.first, bId = p.second;
        if (!isAlive(aId) || !isAlive(bId)) continue;
        deliver(a, b);
        if (!isAlive(aId) || !isAlive(bId)) continue;
        deliver(b, a);
    }
}

PhysicsWorld::PhysicsWorld(Runtime& runtime) : impl_(std::make_unique<Impl>()), runtime_(runtime) {
    if (gCurrentWorld) spdlog::warn("a second PhysicsWorld replaces the current one");
    gCurrentWorld = this;
    // Colliders that exist already are registered now; later ones as they are added.
    runtime_.forEachObject([&](GameObject& o) {
        for (const auto& c : o.components()) impl_->add(c.get());
    });
    runtime_.addSystem(this);
}

PhysicsWorld::~PhysicsWorld() {
    // The runtime may already be gone when the world outlives it.
    if (Runtime::currentOrNull() == &runtime_) runtime_.removeSystem(this);
    if (gCurrentWorld == this) gCurrentWorld = nullptr;
}

PhysicsWorld* PhysicsWorld::current() {
    return gCurrentWorld;
}

void PhysicsWorld::ignoreLayerTriggers(int layerA, int layerB) {
    if (layerA < 0 || layerB < 0 || layerA >= kLayers || layerB >= kLayers) {
        spdlog::warn("physics: layers {} and {} are not both 0 to {}; their triggers still report",
                     layerA, layerB, kLayers - 1);
        return;
    }
    auto& quiet = impl_->dispatcher.quietLayers;
    quiet[static_cast<size_t>(layerA)] |= std::uint64_t{1} << layerB;
    quiet[static_cast<size_t>(layerB)] |= std::uint64_t{1} << layerA;
}

int PhysicsWorld::bodyCount() const {
    return impl_->world.getNumCollisionObjects();
}

void PhysicsWorld::onDestroy(GameObject* object) {
    auto it = impl_->byObject.find(object->instanceId());
    if (it == impl_->byObject.end()) return;
    std::vector<ObjectId> ids = it->second;
    for (ObjectId id : ids) impl_->remove(id);
}

void PhysicsWorld::onComponentAdded(Component* component) {
    impl_->rigidbodyChanged(component);
    impl_->add(component);
}

void PhysicsWorld::onComponentRemoved(Component* component) {
    impl_->rigidbodyChanged(component);
    impl_->remove(component->instanceId());
}

void PhysicsWorld::step(float dt) {
    Impl& im = *impl_;
    im.refreshBodies();
    // A paused clock moves nothing and reports nothing.
    if (!(dt > 0.0f)) return;
    for (auto& r : im.registry)
        if (r.body) im.sync(*r.body, gravity);

    im.world.stepSimulation(dt, 1, dt);  // which clears the forces at its end
    im.writeBack();

    std::set<Impl::Pair> now = im.findOverlaps();
    std::vector<Impl::Pair> entries;
    std::set_difference(now.begin(), now.end(), im.overlapping.begin(), im.overlapping.end(),
                        std::back_inserter(entries));
    im.overlapping = std::move(now);
    im.sendEntries(entries);
}

}  // namespace engine
