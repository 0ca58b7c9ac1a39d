#ifndef QXTPRIVATE_H
#define QXTPRIVATE_H

// Base of a private implementation part: it knows the public object it
// belongs to, which the owner hands over right after creating it.
template <typename Public>
class QxtPrivate
{
public:
    virtual ~QxtPrivate() = default;

    void setPublic(Public *object) { m_public = object; }
    Public &qxt_p() { return *m_public; }
    const Public &qxt_p() const { return *m_public; }

private:
    Public *m_public = nullptr;
};

#endif
