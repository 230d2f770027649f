// The message boxes' end-to-end app: once rendered, opens one box after another and logs what
// each answered, for the driver that presses Enter, Escape and Alt+F4 on them.
(function () {
  var h = Fernwick.h;
  var keepOrDelete = [{ text: 'Keep', style: 'cancel' }, { text: 'Delete', style: 'destructive' }];
  var boxes = [
    ['enter-keeps', 'Delete the note?', 'It cannot be undone.', keepOrDelete],
    ['enter-on-destructive-only', 'Delete the note?', 'It cannot be undone.', [{ text: 'Delete', style: 'destructive' }]],
    ['alt-f4-with-cancel', 'Leave the page?', 'Your changes are saved.', ['Leave', { text: 'Stay', style: 'cancel' }]],
    ['close-without-cancel', 'Saved', 'The note is saved.', ['OK']],
    ['long-title', 'Delete every note in the folder "Meetings and minutes of the garden club, 2019 to 2026"?',
      'The 214 notes cannot be brought back once they are deleted.', keepOrDelete],
  ];

  async function run() {
    for (var i = 0; i < boxes.length; i++) {
      var box = boxes[i];
      console.log('E2E-BOX-OPEN ' + box[0]);
      var answer = await modules.RNShell.alert(box[1], box[2], box[3]);
      console.log('E2E-BOX-ANSWER ' + box[0] + ' ' + answer);
    }
    console.log('E2E-BOXES-DONE');
  }

  function App() {
    Fernwick.useEffect(function () {
      console.log('E2E-READY');
      setTimeout(run, 1500);
    }, []);
    return h(Fernwick.View, { style: { padding: 16 } },
      h(Fernwick.Text, { style: { fontSize: 22, fontWeight: 'bold' } }, 'Message boxes'));
  }
  roots.mount('Fernwick', App);
})();
