/*
 * Turns global keys into Carbon hot keys. registerHotKey installs one application-wide press
 * handler on first use, registers the key under the caller's id and hands back the Carbon
 * reference as an integer, which unregisterHotKey alone uses to release it. A press reaches
 * qxt_mac_handle_hot_key, which passes the registered id on to QxtGlobalShortcutPrivate.
 */
#include "macshortcutdesktop.h"

#include "mackeymap.h"
#include "qxtglobalshortcutprivate.h"

#include <Carbon/Carbon.h>

OSStatus qxt_mac_handle_hot_key(EventHandlerCallRef nextHandler, EventRef event, void *data)
{
    Q_UNUSED(nextHandler)
    Q_UNUSED(data)
    if (GetEventClass(event) == kEventClassKeyboard && GetEventKind(event) == kEventHotKeyPressed) {
        EventHotKeyID keyID;
        // The id read here is the one registerHotKey put into the EventHotKeyID, so it leads
        // straight back to the registering shortcut.
        GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof(keyID),
                          nullptr, &keyID);
        QxtGlobalShortcutPrivate::activateHotKeyId(keyID.id);
    }
    // Handled in every case: a hot key of ours goes no further.
    return noErr;
}

std::unique_ptr<ShortcutDesktop> ShortcutDesktop::create()
{
    return std::make_unique<MacShortcutDesktop>();
}

// Gives 0 when no input source or layout data is available or the layout has no key for the
// character.
quint32 MacShortcutDesktop::nativeKeycode(Qt::Key key) const
{
    quint32 code = 0;
    if (MacKeyMap::fixedKeycode(key, &code))
        return code;
    // A Copy call hands over ownership of the source, hence the CFRelease below on every path
    // after this check.
    TISInputSourceRef source = TISCopyCurrentKeyboardInputSource();
    if (!source)
        return 0;
    const auto layoutData =
        static_cast<CFDataRef>(TISGetInputSourceProperty(source, kTISPropertyUnicodeKeyLayoutData));
    if (layoutData) {
        code = MacKeyMap::layoutKeycode(CFDataGetBytePtr(layoutData),
                                        static_cast<std::size_t>(CFDataGetLength(layoutData)),
                                        MacKeyMap::searchCharacter(key));
    }
    CFRelease(source);
    return code;
}

quint32 MacShortcutDesktop::nativeModifiers(Qt::KeyboardModifiers mods) const
{
    return MacKeyMap::nativeModifiers(mods);
}

bool MacShortcutDesktop::registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                                        quintptr *reference)
{
    // The flag keeps later registrations on this object from installing a second handler, which
    // would be called for the same press.
    if (!m_handlerInstalled) {
        EventTypeSpec type;
        type.eventClass = kEventClassKeyboard;
        type.eventKind = kEventHotKeyPressed;
        InstallEventHandler(GetApplicationEventTarget(), &qxt_mac_handle_hot_key, 1, &type, nullptr,
                            nullptr);
        m_handlerInstalled = true;
    }
    EventHotKeyID keyID;
    keyID.signature = 0x63757465; // 'cute'
    keyID.id = id;
    EventHotKeyRef ref = nullptr;
    // On failure *reference is left as it was and the caller gets false.
    if (RegisterEventHotKey(nativeKey, nativeMods, keyID, GetApplicationEventTarget(), 0, &ref) != noErr)
        return false;
    *reference = reinterpret_cast<quintptr>(ref);
    return true;
}

bool MacShortcutDesktop::unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference)
{
    // Carbon identifies the hot key by its reference alone.
    Q_UNUSED(nativeKey)
    Q_UNUSED(nativeMods)
    return UnregisterEventHotKey(reinterpret_cast<EventHotKeyRef>(reference)) == noErr;
}
