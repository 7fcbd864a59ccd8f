"""The radio-resource message family of the catalogue: the dedicated-channel
RR messages with the header "rr" (protocol discriminator and message type,
16 bits), their numbering chain and the body forms they add."""

# One ERRID counter runs over the RR bodies: the downlink set by tag without
# the messages it shares with the uplink set, then the uplink set by tag
# (the shared ones in their uplink places).
RR_CHAIN_START = 1732
RR_CHAIN_SETS = ("RRDownlink", "RRUplink")


def rr_numbering(cat):
    sets = {s["name"]: s for s in cat.sets}
    down, up = (sets.get(n) for n in RR_CHAIN_SETS)
    if down is None or up is None:
        return [], None
    up_names = [msg for _, msg in sorted(up["messages"])]
    shared = set(up_names)
    order = [msg for _, msg in sorted(down["messages"]) if msg not in shared] + up_names
    return order, RR_CHAIN_START


def register(catalogue):
    """Adds the family to gen_catalogue (the module, handed over once)."""
    catalogue.HEADER_BITS["rr"] = 16
    catalogue.LENGTH_READ_PAST_END.add("rr")
    catalogue.DECODE_PAST_END.add("rr")
    catalogue.NUMBERING_CHAINS.append(rr_numbering)
