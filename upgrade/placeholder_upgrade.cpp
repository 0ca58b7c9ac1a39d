// placeholder until the subsystem arrives
