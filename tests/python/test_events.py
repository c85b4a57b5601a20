"""Events reach Python callables through the connection point of the class's events
interface, found from the type library."""

import pytest

import kerbos

CELL_CHANGED = 0x02
SYMMETRY_CHANGED = 0x04


def test_crystal_changed_reaches_the_handler_with_the_crystal_and_the_mask():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    received = []
    connection = kerbos.connect(crystal, "CrystalChanged", lambda sender, mask: received.append((sender, mask)))
    assert connection.connected
    assert "_ICrystalEvents.CrystalChanged" in repr(connection)

    assert crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1) == 1
    assert len(received) == 1
    sender, mask = received[0]
    assert sender == crystal  # the same object (identity), in a new wrapper
    assert mask & CELL_CHANGED

    connection.disconnect()
    assert not connection.connected
    connection.disconnect()
    crystal.SetCell(6.0, 6.0, 6.0, 90.0, 90.0, 90.0, 1)
    assert len(received) == 1


def test_suspended_events_arrive_once_with_the_masks_combined():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    masks = []
    with kerbos.connect(crystal, "crystalchanged", lambda sender, mask: masks.append(mask)):
        crystal.SuspendEvents = 1
        crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1)
        crystal.SetSpaceGroup("P 21/c")
        assert masks == []
        crystal.SuspendEvents = 0
        assert masks == []
        # The held changes travel with the next event.
        crystal.SetCell(6.0, 6.0, 6.0, 90.0, 90.0, 90.0, 1)
        assert len(masks) == 1
        assert masks[0] & CELL_CHANGED and masks[0] & SYMMETRY_CHANGED
    crystal.SetCell(7.0, 7.0, 7.0, 90.0, 90.0, 90.0, 1)
    assert len(masks) == 1


def test_an_exception_of_the_handler_is_raised_from_the_call_that_fired_it():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")

    def handler(sender, mask):
        raise ValueError("handler refused mask %d" % mask)

    kerbos.connect(crystal, "CrystalChanged", handler)
    with pytest.raises(ValueError, match="handler refused mask"):
        crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1)
    # The change itself was made; the next call is not haunted by the old exception.
    assert crystal.GetCell(1)[0] == pytest.approx(5.0)
    assert crystal.GetNAsymmUnit() == 0


def test_several_handlers_and_unknown_events():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    calls = []
    first = kerbos.connect(crystal, "CrystalChanged", lambda *args: calls.append("first"))
    kerbos.connect(crystal, "CrystalChanged", lambda *args: calls.append("second"))
    crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1)
    assert calls == ["first", "second"]
    first.disconnect()
    crystal.SetCell(6.0, 6.0, 6.0, 90.0, 90.0, 90.0, 1)
    assert calls == ["first", "second", "second"]

    with pytest.raises(kerbos.Error) as error:
        kerbos.connect(crystal, "CellChanged", print)
    assert error.value.message == "_ICrystalEvents has no event CellChanged"
    with pytest.raises(TypeError):
        kerbos.connect(crystal, "CrystalChanged", 42)
    with pytest.raises(kerbos.Error) as none:
        kerbos.connect(kerbos.Dispatch("Kerbos.Atoms.1"), "Changed", print)
    assert "raises no events" in none.value.message


def test_an_object_handed_out_by_another_finds_its_events_through_its_connection_points():
    try:
        reflections = kerbos.Dispatch("Kerbos.Reflections.1")
    except kerbos.Error as error:
        assert error.hresult == kerbos.CLASS_E_CLASSNOTAVAILABLE
        pytest.skip("Reflections is not creatable yet")
    radiation = reflections.Radiation
    heard = []
    kerbos.connect(radiation, "RadiationChanged", lambda sender: heard.append(sender))
    radiation.SetTargetZ(42)
    assert heard == [radiation]
    with pytest.raises(kerbos.Error) as error:
        kerbos.connect(radiation, "Nothing", print)
    assert error.value.message == "IRadiation has no event Nothing (its events: _IRadiationEvents)"


def test_a_handler_may_disconnect_itself_while_its_event_is_delivered():
    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    calls = []

    def once(sender, mask):
        calls.append(mask)
        connection.disconnect()

    connection = kerbos.connect(crystal, "CrystalChanged", once)
    crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1)
    crystal.SetCell(6.0, 6.0, 6.0, 90.0, 90.0, 90.0, 1)
    assert len(calls) == 1
    assert not connection.connected


def test_a_connection_outlives_its_handle_and_ends_with_the_object():
    import gc
    import weakref

    crystal = kerbos.Dispatch("Kerbos.Crystal.1")
    calls = []

    class Handler:
        def __call__(self, *args):
            calls.append(args)

    handler = Handler()
    alive = weakref.ref(handler)
    kerbos.connect(crystal, "CrystalChanged", handler)
    del handler
    gc.collect()
    crystal.SetCell(5.0, 5.0, 5.0, 90.0, 90.0, 90.0, 1)
    assert len(calls) == 1 and alive() is not None
    # The object releases its sinks when it goes (the event's sender was a reference to it),
    # and the sink its handler.
    del calls[:], crystal
    gc.collect()
    assert alive() is None
