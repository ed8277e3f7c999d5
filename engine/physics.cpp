#include "engine/physics.hpp"

#include <btBulletDynamicsCommon.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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

    // Declared in destruction order: the body goes before its shapes, the mesh shape before
    // its triangles.
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btBvhTriangleMeshShape> meshShape;
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;

    btCollisionShape* shape() const {
        if (kind == Kind::Mesh) return meshShape.get();
        return compound.get();
    }
};

const Body* bodyOf(const btCollisionObject* o) {
    return static_cast<const Body*>(o->getUserPointer());
}

// Lets trigger pairs through even when both bodies are static or kinematic (Bullet would skip
// those), keeps colliders of one object apart, and skips solid pairs that cannot move each
// other.
class TriggerDispatcher : public btCollisionDispatcher {
  public:
    using btCollisionDispatcher::btCollisionDispatcher;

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

struct PhysicsWorld::Impl {
    using Pair = std::pair<ObjectId, ObjectId>;  // collider ids, smaller first

    btDefaultCollisionConfiguration config;
    TriggerDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    // By collider id: ids only grow, so this is also discovery order.
    std::map<ObjectId, std::unique_ptr<Body>> bodies;
    std::unordered_map<ObjectId, std::vector<ObjectId>> byObject;
    std::set<Pair> overlapping;

    Impl() {
        world.setGravity(btVector3(0, 0, 0));  // each body gets its own gravity
        // Boxes meet the road's triangles face to face (a full contact patch at once, not a
        // point a frame), so a landing box settles flat instead of rocking.
        world.getDispatchInfo().m_enableSatConvex = true;
    }
    ~Impl() {
        for (auto& [id, b] : bodies) detach(*b);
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

    void erase(ObjectId colliderId) {
        auto it = bodies.find(colliderId);
        if (it == bodies.end()) return;
        detach(*it->second);
        auto list = byObject.find(it->second->objectId);
        if (list != byObject.end()) {
            std::erase(list->second, colliderId);
            if (list->second.empty()) byObject.erase(list);
        }
        bodies.erase(it);
    }

    void discover(Runtime& rt);
    void sync(Body& b, const Vector3& gravity);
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

void PhysicsWorld::Impl::discover(Runtime& rt) {
    std::unordered_set<ObjectId> seen;
    rt.forEachObject([&](GameObject& o) {
        if (o.isDestroying() || o.residence() == Residence::Template) return;
        if (!o.activeInHierarchy()) return;
        bool primaryTaken = false;
        for (Collider* c : o.getComponents<Collider>()) {
            if (!c->enabled) continue;
            bool isBox = dynamic_cast<BoxCollider*>(c) != nullptr;
            bool isMesh = dynamic_cast<MeshCollider*>(c) != nullptr;
            if (!isBox && !isMesh) continue;
            seen.insert(c->instanceId());
            auto [it, added] = bodies.try_emplace(c->instanceId());
            if (added) {
                auto b = std::make_unique<Body>();
                b->colliderId = c->instanceId();
                b->objectId = o.instanceId();
                b->collider = c;
                b->object = &o;
                b->kind = isMesh ? Body::Kind::Mesh : Body::Kind::Box;
                byObject[o.instanceId()].push_back(c->instanceId());
                it->second = std::move(b);
            }
            it->second->primary = !primaryTaken;
            primaryTaken = true;
        }
    });
    std::vector<ObjectId> gone;
    for (const auto& [id, b] : bodies)
        if (!seen.count(id)) gone.push_back(id);
    for (ObjectId id : gone) erase(id);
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
    auto box = std::make_unique<btBoxShape>(toBt(half));
    float smallest = std::min({half.x, half.y, half.z});
    box->setMargin(std::min(kBoxMargin, smallest * 0.5f));
    box->initializePolyhedralFeatures();
    auto compound = std::make_unique<btCompoundShape>(false, 1);
    btTransform local = btTransform::getIdentity();
    local.setOrigin(toBt(Vector3::scale(bc->center, scale)));
    compound->addChildShape(local, box.get());
    b.compound = std::move(compound);
    b.box = std::move(box);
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

    auto triangles = std::make_unique<btTriangleMesh>(true, false);
    std::vector<btVector3> world;
    world.reserve(mesh.vertices.size());
    for (const Vector3& v : mesh.vertices) world.push_back(toBt(t.transformPoint(v)));
    int bad = 0;
    const int n = static_cast<int>(world.size());
    for (size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
        int i0 = mesh.triangles[i], i1 = mesh.triangles[i + 1], i2 = mesh.triangles[i + 2];
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n || i1 >= n || i2 >= n) {
            ++bad;
            continue;
        }
        const btVector3 &a = world[i0], &c = world[i1], &d = world[i2];
        if ((c - a).cross(d - a).length2() <= 1e-12f) continue;  // degenerate
        triangles->addTriangle(a, c, d, false);
    }
    if (bad > 0)
        spdlog::warn("MeshCollider on '{}': {} triangles with out-of-range indices skipped",
                     b.object->name, bad);
    if (triangles->getNumTriangles() == 0) {
        if (!b.warnedNoShape)
            spdlog::warn(
                "MeshCollider on '{}': the mesh has no triangles; it collides with nothing",
                b.object->name);
        b.warnedNoShape = true;
        return false;
    }
    b.warnedNoShape = false;
    b.meshShape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
    b.triangles = std::move(triangles);
    b.meshBuildPoseInverse = poseOf(t).inverse();
    return true;
}

// Builds (or rebuilds) the shape and the Bullet body around it. False when the collider has
// nothing to collide with (a mesh collider without triangles).
bool PhysicsWorld::Impl::buildShape(Body& b) {
    detach(b);
    // The new shape is made before the old one goes, so a failed build keeps nothing stale.
    std::unique_ptr<btTriangleMesh> oldTriangles = std::move(b.triangles);
    std::unique_ptr<btBvhTriangleMeshShape> oldMesh = std::move(b.meshShape);
    std::unique_ptr<btBoxShape> oldBox = std::move(b.box);
    std::unique_ptr<btCompoundShape> oldCompound = std::move(b.compound);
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
    btVector3 h = b.box->getHalfExtentsWithMargin();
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
    b.body->setActivationState(DISABLE_DEACTIVATION);
    rb.velocityOverride_ = false;
    b.writtenPosition = b.object->transform().position();
    b.writtenRotation = b.object->transform().rotation();
    attach(b);
}

void PhysicsWorld::Impl::makeKinematic(Body& b, Rigidbody* rb) {
    detach(b);
    b.dynamic = false;
    b.body->setMassProps(0.0f, btVector3(0, 0, 0));  // this marks it static; undone below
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

void PhysicsWorld::Impl::sync(Body& b, const Vector3& gravity) {
    if (shapeChanged(b) && !buildShape(b)) return;
    if (!b.body) return;
    if (b.trigger != b.collider->isTrigger) updateFlags(b);

    Rigidbody* rb = b.collider->attachedRigidbody();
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
        if (b.kind == Body::Kind::Mesh) {
            b.body->setWorldTransform(poseOf(b.object->transform()) * b.meshBuildPoseInverse);
        } else {
            b.body->setWorldTransform(poseOf(b.object->transform()));
        }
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
    for (auto& [id, bp] : bodies) {
        Body& b = *bp;
        if (!b.dynamic || !b.body) continue;
        const btTransform& pose = b.body->getWorldTransform();
        Transform& t = b.object->transform();
        t.setPosition(fromBt(pose.getOrigin()));
        t.setRotation(fromBt(pose.getRotation()));
        b.writtenPosition = t.position();
        b.writtenRotation = t.rotation();
        if (Rigidbody* rb = b.collider->attachedRigidbody()) {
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
        auto ia = bodies.find(p.first);
        auto ib = bodies.find(p.second);
        if (ia == bodies.end() || ib == bodies.end()) continue;
        Collider* a = ia->second->collider;
        Collider* b = ib->second->collider;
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

int PhysicsWorld::bodyCount() const {
    return impl_->world.getNumCollisionObjects();
}

void PhysicsWorld::onDestroy(GameObject* object) {
    auto it = impl_->byObject.find(object->instanceId());
    if (it == impl_->byObject.end()) return;
    std::vector<ObjectId> ids = it->second;
    for (ObjectId id : ids) impl_->erase(id);
}

void PhysicsWorld::step(float dt) {
    Impl& im = *impl_;
    im.discover(runtime_);
    // A paused clock moves nothing and reports nothing.
    if (!(dt > 0.0f)) return;
    for (auto& [id, b] : im.bodies) im.sync(*b, gravity);

    im.world.stepSimulation(dt, 1, dt);
    im.world.clearForces();
    im.writeBack();

    std::set<Impl::Pair> now = im.findOverlaps();
    std::vector<Impl::Pair> entries;
    std::set_difference(now.begin(), now.end(), im.overlapping.begin(), im.overlapping.end(),
                        std::back_inserter(entries));
    im.overlapping = std::move(now);
    im.sendEntries(entries);
}

}  // namespace engine
