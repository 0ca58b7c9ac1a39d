/*
 * Reads and stores the dismissed notice text under one key of the shared settings file; an absent
 * key reads as empty.
 */
#include "refusedkeysnotice.h"

#include "config/configini.h"

namespace {

const char kKey[] = "notice/dismissedRefusedKeys";

} // namespace

QString RefusedKeysNotice::dismissed()
{
    return getConfigIni()->value(QLatin1String(kKey)).toString();
}

void RefusedKeysNotice::dismiss(const QString &told)
{
    getConfigIni()->setValue(QLatin1String(kKey), told);
}
