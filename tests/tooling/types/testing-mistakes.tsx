// Each line below is a mistake in using fernwick/testing that its declarations must catch; the
// test expects one error for each line that carries an "@expect-error" mark.
import { click, mockModule, render, scroll, setWindow, type } from 'fernwick/testing';

const app = render(null);
mockModule('RNDevice', { DeviceId: async () => 'x' }); // @expect-error
mockModule('RNDevice', { DeviceID: () => 42 }); // @expect-error
mockModule('NoSuchModule', {}); // @expect-error
export const a: string = app.getByText('x'); // @expect-error
click('Save'); // @expect-error
type(app.getByText('x')); // @expect-error
scroll(app.getByText('x'), { top: 10 }); // @expect-error
app.getByRole('button', { label: 'Save' }); // @expect-error
setWindow({ colorScheme: 'blue' }); // @expect-error
