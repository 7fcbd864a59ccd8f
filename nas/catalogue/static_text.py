"""How the catalogue's generators spell a name that a descriptor refers to."""


def static_text(name):
    """NasStaticText for a name: the literal and its length, counted here so
    that building a descriptor never reads the text itself."""
    if not name or any(c in name for c in '"\\') or not name.isascii():
        raise ValueError(f"not a plain name for a static text: {name!r}")
    return f'NasStaticText{{"{name}", {len(name)}}}'
