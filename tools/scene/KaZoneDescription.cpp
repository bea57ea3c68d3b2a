/*
 * Finds zone items by name, clears a zone, builds materials and shapes, and splits and tests the
 * state lists of shapes. Each lookup scans its array with findByName and returns the first entry
 * of that name, or null. The parser rejects repeated names in all four looked-up arrays, so that
 * first match is the only one. paintedIn and Scene::states both split state lists through
 * stateNames, so they read "only" and "except" the same way.
 */
#include "tools/scene/KaZoneDescription.h"

#include <cmath>
#include <initializer_list>

namespace {

const float kPi = 3.14159265f;

// Linear scan that returns a pointer into the array's own storage, or nullptr when no item has
// that name.
template <class T>
const T* findByName(const KaArray<T>& items, const KaString& name)
{
    for (unsigned long i = 0; i < items.size(); ++i)
        if (items[i].name == name)
            return &items[i];
    return nullptr;
}

} // namespace

KaQuaternion KaZoneDescription::Dummy::rotation() const
{
    // Only the y angle is set, which is the vertical axis. Degrees become radians, so a yaw of 90
    // gives about 1.5708.
    return KaQuaternion::fromEuler(KaVector3f32(0.0f, yawDegrees * kPi / 180.0f, 0.0f));
}

const KaZoneDescription::Material* KaZoneDescription::material(const KaString& materialName) const
{
    return findByName(materials, materialName);
}

const KaZoneDescription::Scene* KaZoneDescription::scene(const KaString& sceneName) const
{
    return findByName(scenes, sceneName);
}

const KaZoneDescription::WalkZone* KaZoneDescription::walkZone(const KaString& zoneName) const
{
    return findByName(walkZones, zoneName);
}

const KaZoneDescription::Object* KaZoneDescription::object(const KaString& objectName) const
{
    return findByName(objects, objectName);
}

void KaZoneDescription::clear()
{
    // The name is reset as well, so nothing of an earlier zone remains after a failed parse.
    name = KaString();
    materials.clear();
    objects.clear();
    walkZones.clear();
    curves.clear();
    dummies.clear();
    scenes.clear();
}

KaZoneDescription::Material KaZoneDescription::Material::make(const KaString& name, const KaColor& base,
    const KaColor& accent, const KaString& pattern, float scale, float gloss, float emissive)
{
    Material material;
    material.name = name;
    material.base = base;
    material.accent = accent;
    material.pattern = pattern;
    material.scale = scale;
    material.gloss = gloss;
    material.emissive = emissive;
    return material;
}

KaZoneDescription::Shape KaZoneDescription::Shape::box(
    const KaVector3f32& min, const KaVector3f32& max, const KaString& material, bool inside)
{
    Shape shape;
    shape.kind = "box";
    shape.min = min;
    shape.max = max;
    shape.material = material;
    shape.inside = inside;
    return shape;
}

KaZoneDescription::Shape KaZoneDescription::Shape::quad(const KaVector3f32& a, const KaVector3f32& b,
    const KaVector3f32& c, const KaVector3f32& d, const KaString& material)
{
    Shape shape;
    shape.kind = "quad";
    shape.corners[0] = a;
    shape.corners[1] = b;
    shape.corners[2] = c;
    shape.corners[3] = d;
    shape.material = material;
    return shape;
}

KaArray<KaString> KaZoneDescription::Shape::stateNames(const KaString& list)
{
    KaArray<KaString> names;
    KaString name;
    // The loop runs one step past the end and reads a space there, so the last word is still
    // pushed. Runs of spaces give no empty names: "a  b" gives ["a", "b"]. An empty list gives an
    // empty array. Only ' ' separates words, so a tab stays part of a name.
    for (unsigned long k = 0; k <= list.length(); ++k) {
        const char c = k < list.length() ? list.c_str()[k] : ' ';
        if (c != ' ') {
            name += c;
        } else if (name.length() != 0) {
            names.pushBack(name);
            name = KaString();
        }
    }
    return names;
}

bool KaZoneDescription::Shape::paintedIn(const KaString& state) const
{
    const auto listed = [&state](const KaString& list) {
        const KaArray<KaString> names = stateNames(list);
        for (unsigned long k = 0; k < names.size(); ++k)
            if (names[k] == state)
                return true;
        return false;
    };
    // An empty list places no limit. With only="open full", state "open" is painted and the
    // background "" is not. With except="open", the shape is in the background and in every state
    // but "open".
    return (only.length() == 0 || listed(only)) && (except.length() == 0 || !listed(except));
}

KaArray<KaString> KaZoneDescription::Scene::states() const
{
    KaArray<KaString> names;
    for (unsigned long i = 0; i < shapes.size(); ++i) {
        // Both lists feed one result, and repeats are dropped by a linear search. Shapes with
        // only="a b" and except="b c" give a, b, c.
        for (const KaString* list : { &shapes[i].only, &shapes[i].except }) {
            const KaArray<KaString> listed = Shape::stateNames(*list);
            for (unsigned long j = 0; j < listed.size(); ++j) {
                bool known = false;
                for (unsigned long k = 0; k < names.size() && !known; ++k)
                    known = names[k] == listed[j];
                if (!known)
                    names.pushBack(listed[j]);
            }
        }
    }
    return names;
}
