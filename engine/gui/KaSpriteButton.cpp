/*
 * Builds a push button out of a clickable widget and three sprites for its up, down and disabled
 * looks, all kept on one screen and transform. Each setter applies to the object itself and then
 * to the parts. The widget sits inside the sprites: it is moved by the margin offset and shrunk by
 * the margin total. Press and release events from the widget swap the up and down sprites, and
 * enable changes swap in the disabled one. Loading sizes the widget from the pictures, then sizes
 * the object as the widget plus the margins.
 */
#include "engine/gui/KaSpriteButton.h"

#include <tinyxml.h>

#include "engine/core/KaBaseFile.h"
#include "engine/graphics/Ka3DTexture.h"
#include "engine/gui/KaOldWidgetXml.h"
#include "engine/input/KaScreen.h"

KaSpriteButton::KaSpriteButton()
    : mButton(defaultScreen.get())
    , mUpSprite(defaultScreen.get())
    , mDownSprite(defaultScreen.get())
    , mDisabledSprite(defaultScreen.get())
{
    mButton.setVisible(true);
    // Paired with the removals in the destructor, which use the same object and method pairs.
    mButton.onPressed.add(this, &KaSpriteButton::onButtonDown);
    mButton.onReleased.add(this, &KaSpriteButton::onButtonUp);
}

KaSpriteButton::~KaSpriteButton()
{
    mButton.onPressed.remove(this, &KaSpriteButton::onButtonDown);
    mButton.onReleased.remove(this, &KaSpriteButton::onButtonUp);
}

void KaSpriteButton::setScreen(KaScreen* screen)
{
    Ka3DObject::setScreen(screen);
    mUpSprite.setScreen(screen);
    mDownSprite.setScreen(screen);
    mDisabledSprite.setScreen(screen);
    mButton.setScreen(screen);
}

void KaSpriteButton::setParent(KaI3DObject* parent)
{
    Ka3DObject::setParent(parent);
    forward(&Ka3DObject::setParent, parent);
}

void KaSpriteButton::setPosition(const KaVector3f32& position)
{
    Ka3DObject::setPosition(position);
    mUpSprite.setPosition(position);
    mDownSprite.setPosition(position);
    mDisabledSprite.setPosition(position);
    // Only the widget is shifted: with offset (4, 2) and position (10, 10), the sprites sit at
    // (10, 10) and the click area at (14, 12).
    mButton.setPosition(position + mMargins.offset());
}

void KaSpriteButton::setScale(const KaVector3f32& scale)
{
    Ka3DObject::setScale(scale);
    forward(&Ka3DObject::setScale, scale);
}

void KaSpriteButton::setScaleCenter(const KaVector3f32& center)
{
    Ka3DObject::setScaleCenter(center);
    forward(&Ka3DObject::setScaleCenter, center);
}

void KaSpriteButton::setRotateAngle(float angle)
{
    Ka3DObject::setRotateAngle(angle);
    forward(&Ka3DObject::setRotateAngle, angle);
}

void KaSpriteButton::setRotateCenter(KaVector3f32 center)
{
    Ka3DObject::setRotateCenter(center);
    forward(&Ka3DObject::setRotateCenter, center);
}

void KaSpriteButton::setRotateCenterFromPoint(KaVector3f32 point)
{
    Ka3DObject::setRotateCenterFromPoint(point);
    forward(&Ka3DObject::setRotateCenterFromPoint, point);
}

void KaSpriteButton::setOpacity(float opacity)
{
    Ka3DObject::setOpacity(opacity);
    forward(&Ka3DObject::setOpacity, opacity);
}

// Showing brings back only the up picture, whatever the pressed or enabled state; hiding hides all
// three pictures and the widget.
void KaSpriteButton::setVisible(bool visible)
{
    mUpSprite.setVisible(visible);
    mButton.setVisible(visible);
    if (!visible) {
        mDownSprite.setVisible(false);
        mDisabledSprite.setVisible(false);
    }
}

void KaSpriteButton::setEnable(bool enable)
{
    mButton.setEnable(enable);
    // A hidden button stays hidden: enabling or disabling then only changes whether the widget
    // takes clicks.
    if (!mButton.getVisible())
        return;
    if (enable) {
        mDisabledSprite.setVisible(false);
        if (mButton.isPressed())
            mDownSprite.setVisible(true);
        else
            mUpSprite.setVisible(true);
        return;
    }
    // Without a disabled picture, disabling leaves the current picture on screen.
    if (!mDisabledSprite.texture())
        return;
    mUpSprite.setVisible(false);
    mDownSprite.setVisible(false);
    mDisabledSprite.setVisible(true);
}

bool KaSpriteButton::onButtonDown()
{
    // Without a down picture, the up picture stays shown while the button is pressed.
    if (mDownSprite.texture()) {
        mUpSprite.setVisible(false);
        mDownSprite.setVisible(true);
    }
    return false;
}

bool KaSpriteButton::onButtonUp()
{
    if (mDownSprite.texture()) {
        mUpSprite.setVisible(true);
        mDownSprite.setVisible(false);
    }
    return false;
}

void KaSpriteButton::fitButtonTo(KaSprite& sprite)
{
    // Example: a 100 x 40 sprite with margin total (10, 8) gives a 90 x 32 click area, and
    // fitSizeToButton adds the margins back to 100 x 40.
    mButton.setSize(sprite.getSize() - mMargins.total());
}

void KaSpriteButton::fitSizeToButton()
{
    Ka3DObject::setSize(mButton.getSize() + mMargins.total());
}

// Pictures are fitted in the order disabled, down, up, so the widget ends up sized by the last one
// given, which is the up picture when there is one. An empty up path keeps the previous up picture
// rather than unloading it.
void KaSpriteButton::load(const KaString& up, const KaString& down, const KaString& disabled)
{
    if (disabled.length() != 0) {
        mDisabledSprite.load(disabled);
        mDisabledSprite.setVisible(false);
        fitButtonTo(mDisabledSprite);
    } else {
        mDisabledSprite.unload();
    }
    if (down.length() != 0) {
        mDownSprite.load(down);
        mDownSprite.setVisible(false);
        fitButtonTo(mDownSprite);
    } else {
        mDownSprite.unload();
    }
    if (up.length() != 0) {
        mUpSprite.load(up);
        fitButtonTo(mUpSprite);
        mButton.setVisible(true);
    }
    fitSizeToButton();
}

void KaSpriteButton::load(const KaImage* up, const KaImage* down, const KaImage* disabled)
{
    if (disabled) {
        mDisabledSprite.load(*disabled);
        mDisabledSprite.setVisible(false);
        fitButtonTo(mDisabledSprite);
    } else {
        mDisabledSprite.unload();
    }
    if (down) {
        mDownSprite.load(*down);
        mDownSprite.setVisible(false);
        fitButtonTo(mDownSprite);
    } else {
        mDownSprite.unload();
    }
    // A null up image likewise leaves the up sprite as it was.
    if (up) {
        mUpSprite.load(*up);
        fitButtonTo(mUpSprite);
        mButton.setVisible(true);
    }
    fitSizeToButton();
}

void KaSpriteButton::unload()
{
    Ka3DObject::setSize(KaVector3f32(0, 0, 0));
    mUpSprite.unload();
    mDownSprite.unload();
    mDisabledSprite.unload();
    // The widget takes whatever size the unloaded up sprite reports, not an explicit zero.
    mButton.setSize(mUpSprite.getSize());
}

// Palettes go to the up sprite alone; the down and disabled pictures keep theirs.
void KaSpriteButton::loadPalette(const KaString& path) { mUpSprite.loadPalette(path); }

void KaSpriteButton::loadPalette(const KaPalette& palette) { mUpSprite.loadPalette(palette); }

void KaSpriteButton::unloadPalette() { mUpSprite.unloadPalette(); }

void KaSpriteButton::setColor(const KaColor& color)
{
    mUpSprite.setColor(color);
    mDownSprite.setColor(color);
    mDisabledSprite.setColor(color);
}

// setColor keeps all three sprites alike, so the up sprite's colour stands for the button.
KaColor KaSpriteButton::color() const { return mUpSprite.color(); }

KaVector3f32 KaSpriteButton::margin() const { return mMargins.average(); }

void KaSpriteButton::margin(const KaVector3f32& m)
{
    mMargins.setAverage(m);
    applyMargins();
}

void KaSpriteButton::leftMargin(float value)
{
    mMargins.left = value;
    applyMargins();
}

void KaSpriteButton::rightMargin(float value)
{
    mMargins.right = value;
    applyMargins();
}

void KaSpriteButton::bottomMargin(float value)
{
    mMargins.bottom = value;
    applyMargins();
}

void KaSpriteButton::topMargin(float value)
{
    mMargins.top = value;
    applyMargins();
}

// Both steps use the object's current position and size, so a margin change keeps the pictures in
// place and reshapes only the click area.
void KaSpriteButton::applyMargins()
{
    updateButtonPosition();
    updateButtonSize();
}

void KaSpriteButton::updateButtonPosition() { mButton.setPosition(getPosition() + mMargins.offset()); }

void KaSpriteButton::updateButtonSize()
{
    KaVector3f32 size = getSize() - mMargins.total();
    // The depth of the object's size and margins does not reach the widget, which is a flat
    // rectangle.
    size.z = 0.0f;
    mButton.setSize(size);
}

void KaSpriteButton::loadXML(TiXmlElement& element, KaString directory)
{
    // The margins go straight into the fields without applyMargins. The load below fits the
    // widget's size with them, but the widget's position takes the new offset only at the next
    // setPosition or margin setter.
    KaOldWidgetXml::readMargins(element, mMargins.left, mMargins.right, mMargins.bottom, mMargins.top);
    KaVector3f32 center = getScaleCenter();
    if (KaOldWidgetXml::readScaleCenter(element, center))
        setScaleCenter(center);

    KaString up, down, disabled;
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
        const KaString name = KaString(attribute->Name()).toLowerCase();
        if (name == "up_file")
            up = attribute->Value();
        else if (name == "down_file")
            down = attribute->Value();
        else if (name == "disable_file")
            disabled = attribute->Value();
        else if (name == "enable") {
            // At once, before any picture is loaded: a button disabled from
            // its file refuses clicks but shows its up picture, the loading
            // hiding the disabled one.
            setEnable(KaOldWidgetXml::integer(attribute->Value()) > 0);
        } else if (name == "text")
            takeText(attribute->Value());
    }
    // Each file name is combined with the XML's directory by getRealPath before loading.
    const KaPath folder(directory);
    load(KaBaseFile::getRealPath(KaPath(up), folder), KaBaseFile::getRealPath(KaPath(down), folder),
        KaBaseFile::getRealPath(KaPath(disabled), folder));

    // Read after loading, because loading an up picture makes the widget visible again.
    const char* visible = KaOldWidgetXml::attribute(element, "visible");
    if (visible)
        setVisible(KaOldWidgetXml::integer(visible) > 0);
}

void KaSpriteButton2::setSize(const KaVector3f32& size)
{
    // An equal size returns early, so the click area is not recomputed.
    if (size == getSize())
        return;
    Ka3DObject::setSize(size);
    updateButtonSize();
}

// Unlike KaSpriteButton::load, this neither fits the widget nor changes the object's size; a null
// texture unloads that sprite.
void KaSpriteButton2::load(Ka3DTexture* up, Ka3DTexture* down, Ka3DTexture* disabled)
{
    KaSprite* const sprites[] = { &mUpSprite, &mDownSprite, &mDisabledSprite };
    Ka3DTexture* const textures[] = { up, down, disabled };
    for (int i = 0; i < 3; ++i) {
        if (textures[i])
            sprites[i]->load(KaIntrusivePtr<Ka3DTexture>(textures[i]));
        else
            sprites[i]->unload();
    }
}

void KaSpriteButton2::unload()
{
    // Unlike the base unload, the widget's size is left as it is.
    Ka3DObject::setSize(KaVector3f32(0, 0, 0));
    mUpSprite.unload();
    mDownSprite.unload();
    mDisabledSprite.unload();
}
