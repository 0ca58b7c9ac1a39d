/*
 * Switches the calling thread's character-type locale to C.UTF-8 for the object's lifetime with
 * uselocale, then restores the previous locale and frees its own in the destructor; when C.UTF-8
 * cannot be made, nothing changes.
 */
#include "installutf8scope.h"

#include <clocale>
#include <locale.h>

InstallUtf8Scope::InstallUtf8Scope()
{
    const locale_t own = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (own == static_cast<locale_t>(nullptr))
        return;
    m_own = own;
    m_previous = ::uselocale(own);
}

InstallUtf8Scope::~InstallUtf8Scope()
{
    if (!m_own)
        return;
    ::uselocale(static_cast<locale_t>(m_previous));
    ::freelocale(static_cast<locale_t>(m_own));
}
