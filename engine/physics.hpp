// Rigid bodies and colliders on Bullet.
//
// Every box or mesh collider takes part while it is enabled and its object is active; the world
// keeps a list of them as they are added and removed. While a rigid body is kinematic (or there is
// none) its Bullet body follows the object's world pose every frame; a dynamic body is simulated
// under gravity and writes its pose back to the object. Trigger colliders push nothing; when
// two colliders start to overlap and at least one of them is a trigger, OnTriggerEnter is sent
// to the behaviours of both objects (each gets the other's collider), found by Bullet's
// collision detection. Static mesh colliders (the road surface) stop tumbling bodies.
#pragma once

#include <memory>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/runtime.hpp"

namespace engine {

class Rigidbody;

// Base of every collider.
class Collider : public Component {
  public:
    bool isTrigger = false;
    bool enabled = true;
    // The rigid body on the same object, or null.
    Rigidbody* attachedRigidbody() const;
};

// A box around `center` (local) with full extents `size` (local, scaled by the object).
class BoxCollider : public Collider {
  public:
    Vector3 center;
    Vector3 size = Vector3::one();
};

// A static triangle mesh: the object's MeshFilter mesh, taken when the collider is first seen
// (call rebuild() after changing the mesh).
class MeshCollider : public Collider {
  public:
    void rebuild() { ++revision; }
    int revision = 0;
};

enum class ForceMode { Force, Impulse };

class Rigidbody : public Component {
  public:
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;

    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool k);
    // Force mode adds force × step to the velocity on the next physics step (the push lasts
    // one step); impulse mode changes the momentum at once.
    void addForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void addTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    Vector3 velocity() const;
    void setVelocity(Vector3 v);
    Vector3 angularVelocity() const;

  private:
    friend class PhysicsWorld;
    bool kinematic_ = true;
    Vector3 pendingForce_, pendingTorque_, pendingImpulse_, pendingAngularImpulse_;
    bool velocityOverride_ = false;
    Vector3 velocityValue_;
    Vector3 lastVelocity_, lastAngularVelocity_;
};

// The physics system of a Runtime: create one after the Runtime and it registers itself.
class PhysicsWorld : public FrameSystem {
  public:
    explicit PhysicsWorld(Runtime& runtime);
    ~PhysicsWorld() override;
    static PhysicsWorld* current();

    Vector3 gravity{0, -9.81f, 0};

    void step(float dt) override;
    void onDestroy(GameObject* object) override;
    void onComponentAdded(Component* component) override;
    void onComponentRemoved(Component* component) override;

    // Trigger entries between colliders on these two layers (the objects' `layer`, 0 to
    // kLayers - 1) are not reported, and the overlaps of two following triggers there are not
    // worked out. Solid bodies on them still collide.
    static constexpr int kLayers = 64;
    void ignoreLayerTriggers(int layerA, int layerB);

    // Bodies known to Bullet (for tests and the inspector).
    int bodyCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Runtime& runtime_;
};

}  // namespace engine
