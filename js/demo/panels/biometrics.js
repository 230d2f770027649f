// RNBiometrics: whether the fingerprint check can be used, enrolling this machine as a person's
// device, and signing a server's challenge after the check.
export default {
  title: 'Biometric device credential',
  inputs: [
    { name: 'email', label: 'E-mail', value: 'ada@example.com' },
    { name: 'challenge', label: 'Challenge', value: 'server-nonce-4711' },
  ],
  actions: [
    {
      label: 'DeviceStatus()',
      run: function () {
        return modules.RNBiometrics.DeviceStatus().then(function (status) {
          return status === 0 ? '0 (available)' : status + ' (not available)';
        });
      },
    },
    {
      label: 'Enroll(email)',
      run: function (inputs) {
        return modules.RNBiometrics.Enroll(inputs.email);
      },
    },
    {
      label: 'SignChallenge(email, challenge)',
      run: function (inputs) {
        return modules.RNBiometrics.SignChallenge(inputs.email, inputs.challenge).then(function (answer) {
          // A cancelled check resolves too; say so plainly.
          if (answer && 'success' in answer && answer.success === false) return 'Cancelled: ' + answer.error;
          return answer;
        });
      },
    },
  ],
};
