#!/usr/bin/env python3
"""The stub's compiled dialog templates (RT_DIALOG 102 and 103) are what resources/stub.rc
says, field by field, and the stand-in's generated table is the one made from that file.

    dialog_templates_test.py STUB GENERATED_TABLE STUB_RC HEADER...
"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
import dialog_templates  # noqa: E402

STUB, TABLE, RC = sys.argv[1:4] if len(sys.argv) >= 5 else (None,) * 3
HEADERS = sys.argv[4:]


class CompiledTemplates(unittest.TestCase):
    def setUp(self):
        self.source = dialog_templates.read_rc(RC, HEADERS)
        self.compiled = dialog_templates.read_image(STUB)

    def test_the_stub_has_exactly_the_two_dialogs(self):
        self.assertEqual(sorted(self.compiled), [102, 103])
        self.assertEqual(sorted(self.source), [102, 103])

    def test_each_dialog_is_as_written(self):
        for id in (102, 103):
            with self.subTest(dialog=id):
                # style, extended style, position and size, caption, font
                self.assertEqual(self.compiled[id].fields(), self.source[id].fields())

    def test_each_control_is_as_written(self):
        for id in (102, 103):
            compiled, source = self.compiled[id].controls, self.source[id].controls
            self.assertEqual(len(compiled), len(source), id)
            for i, (built, written) in enumerate(zip(compiled, source)):
                with self.subTest(dialog=id, control=i):
                    # id, class, style, extended style, text, position and size
                    self.assertEqual(built.fields(), written.fields())

    def test_what_the_dialog_code_relies_on(self):
        # A table that only agreed with itself would not notice a template both got wrong.
        destination = {c.id: c for c in self.compiled[102].controls}
        progress = {c.id: c for c in self.compiled[103].controls}
        self.assertEqual(self.compiled[102].caption, 'Korvalin - Selbstentpackendes ZIP-Archiv')
        self.assertEqual(self.compiled[102].font, (8, 'MS Sans Serif'))
        self.assertEqual(destination[1002].style & 0xF, 1)  # Entpacken is the default button
        self.assertEqual(progress[1003].style & 0xF, 1)     # and Abbrechen in the progress dialog
        self.assertEqual(destination[1001].window_class, 'Edit')
        self.assertEqual(progress[1005].window_class.lower(), 'msctls_progress32')
        icon = [c for c in self.compiled[103].controls if c.style & 0x1F == 3]
        self.assertEqual(len(icon), 1)
        self.assertEqual(icon[0].text, 101)  # the package icon by ordinal
        self.assertEqual((icon[0].cx, icon[0].cy), (0, 0))  # sized by the icon itself

    def test_a_changed_template_is_noticed(self):
        image = bytearray(open(STUB, 'rb').read())
        data = dialog_templates.dialog_resources(bytes(image))[103]
        at = bytes(image).index(data)
        struct.pack_into('<h', image, at + 16, 96)  # the dialog's height, 95 in stub.rc
        changed = {id: dialog_templates.decode_dialog(id, d)
                   for id, d in dialog_templates.dialog_resources(bytes(image)).items()}
        self.assertNotEqual(changed[103].fields(), self.source[103].fields())


class StandInTable(unittest.TestCase):
    def test_the_generated_table_is_current(self):
        expected = dialog_templates.header(dialog_templates.read_rc(RC, HEADERS))
        self.assertEqual(open(TABLE, encoding='ascii').read(), expected)


if __name__ == '__main__':
    if STUB is None:
        sys.exit(__doc__)
    if not os.path.exists(STUB):
        print('no stub built at ' + STUB)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
